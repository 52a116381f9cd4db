// Reading and writing MSH models at the size users bring: the box of
// 26 x 26 x 26 cubes cut into 6 tetrahedra each (105 456 tetrahedra),
// written once with save_brep_msh into a temporary folder, then loaded.
// Each benchmark reports the process's peak resident memory so far.

#include <corvane/model/brep_primitives.hpp>
#include <corvane/model/io/load_brep_msh.hpp>
#include <corvane/model/io/save_brep_msh.hpp>

#include <filesystem>
#include <string>

#include "peak_memory.hpp"
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace
{
    using quarn::index_t;

    constexpr index_t NB_CUBES { 26 };

    // The model and its file, made on first use and removed at exit.
    class BoxFile
    {
    public:
        static const BoxFile& instance()
        {
            static const BoxFile file;
            return file;
        }

        BoxFile( const BoxFile& ) = delete;
        BoxFile& operator=( const BoxFile& ) = delete;
        ~BoxFile()
        {
            std::filesystem::remove_all( directory_ );
        }

        [[nodiscard]] const quarn::BRep& brep() const
        {
            return brep_;
        }
        [[nodiscard]] std::string path( std::string_view name ) const
        {
            return ( directory_ / name ).string();
        }
        [[nodiscard]] std::string model_path() const
        {
            return path( "box.msh" );
        }

    private:
        BoxFile()
            : directory_ { std::filesystem::temp_directory_path()
                / ( "brep_msh_benchmark_" + std::to_string( ::getpid() ) ) }
            , brep_ { quarn::build_box_brep( NB_CUBES ) }
        {
            std::filesystem::create_directories( directory_ );
            quarn::save_brep_msh( brep_, model_path() );
        }

        std::filesystem::path directory_;
        quarn::BRep brep_;
    };

    void report( benchmark::State& state, const std::string& path )
    {
        state.counters["peak_rss_MB"] = quarn::bench::peak_rss_mib();
        state.counters["file_MB"]
            = static_cast< double >( std::filesystem::file_size( path ) )
            / ( 1024. * 1024. );
        state.counters["tetrahedra"]
            = BoxFile::instance().brep().blocks()[0].mesh().nb_polyhedra();
    }

    void BM_load_brep_msh( benchmark::State& state )
    {
        const auto& file = BoxFile::instance();
        for ( auto _ : state )
        {
            auto brep = quarn::load_brep_msh( file.model_path() );
            benchmark::DoNotOptimize( brep.nb_unique_vertices() );
        }
        report( state, file.model_path() );
    }

    void BM_save_brep_msh( benchmark::State& state )
    {
        const auto& file = BoxFile::instance();
        const auto path = file.path( "saved.msh" );
        for ( auto _ : state )
        {
            quarn::save_brep_msh( file.brep(), path );
        }
        report( state, path );
    }
} // namespace

BENCHMARK( BM_load_brep_msh )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_save_brep_msh )->Unit( benchmark::kMillisecond );
BENCHMARK_MAIN();
