// Model-wide queries on the box fixture of 30 x 30 x 30 cubes (162 000
// tetrahedra, 10 800 boundary triangles): point-in-block ray casting, the
// consistency check and the VTK files.

#include <corvane/model/brep_consistency.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <corvane/model/brep_ray_tracing.hpp>
#include <corvane/model/io/save_brep_vtk.hpp>

#include <filesystem>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{
    using quarn::index_t;

    constexpr index_t NB_CUBES = 30;
    constexpr index_t NB_QUERIES = 1000;

    // Function-local static: the model is built on the first call and shared by every benchmark
    // after it.
    const quarn::BRep& box()
    {
        static const auto brep = quarn::build_box_brep( NB_CUBES );
        return brep;
    }

    void BM_ray_tracing_construction( benchmark::State& state )
    {
        for ( auto _ : state )
        {
            quarn::BRepRayTracing tracing { box() };
            benchmark::DoNotOptimize( &tracing );
        }
    }

    // Points in a box 20% larger than the model, so that most are inside.
    void BM_is_point_inside_block( benchmark::State& state )
    {
        const quarn::BRepRayTracing tracing { box() };
        // A fixed seed, and points made before the timing loop, so only the 1 000 queries are
        // timed and every run asks the same ones.
        std::mt19937 engine { 42 };
        std::uniform_real_distribution< double > coordinate { -0.1 * NB_CUBES,
            1.1 * NB_CUBES };
        std::vector< quarn::Point< 3 > > points;
        for ( index_t q = 0; q < NB_QUERIES; ++q )
        {
            points.push_back( quarn::Point< 3 > { { coordinate( engine ),
                coordinate( engine ), coordinate( engine ) } } );
        }
        const auto& block = box().blocks()[0];
        for ( auto _ : state )
        {
            index_t nb_inside { 0 };
            for ( const auto& point : points )
            {
                // The boolean result adds 1 for each point inside the block.
                nb_inside += tracing.is_point_inside_block( point, block );
            }
            benchmark::DoNotOptimize( nb_inside );
        }
        // Items per second here are point queries.
        state.SetItemsProcessed( state.iterations() * NB_QUERIES );
    }

    void BM_check_brep_consistency( benchmark::State& state )
    {
        for ( auto _ : state )
        {
            // The whole check runs, and its list of problems is rebuilt, at each iteration.
            auto problems = quarn::check_brep_consistency( box() );
            benchmark::DoNotOptimize( problems.data() );
        }
    }

    void BM_save_brep_vtk( benchmark::State& state )
    {
        // File names start with this prefix in the temporary directory.
        const auto prefix = ( std::filesystem::temp_directory_path()
            / "brep_queries_benchmark" )
                                .string();
        for ( auto _ : state )
        {
            // save_brep_vtk returns the paths it wrote; removing them each iteration keeps files
            // from accumulating, and the removal is part of the timed work.
            for ( const auto& file : quarn::save_brep_vtk( box(), prefix ) )
            {
                std::filesystem::remove( file );
            }
        }
    }
} // namespace

BENCHMARK( BM_ray_tracing_construction )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_is_point_inside_block )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_check_brep_consistency )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_save_brep_vtk )->Unit( benchmark::kMillisecond );

BENCHMARK_MAIN();
