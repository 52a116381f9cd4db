// Flattening by least squares conformal maps: the whole operation (disk
// check, assembly, solve, attribute), with the solver's method and figures
// and the process's peak memory. Without arguments, finely meshed
// spherical caps built in code; with --msh=FILE, every triangulated surface
// of a gmsh model (platform/surface/gmsh_cap.sh meshes one of a million
// triangles).

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <corvane/model/io/load_brep_msh.hpp>
#include <corvane/model/surface.hpp>
#include <quarn/numerics/surface/internal/lscm_solve.hpp>
#include <quarn/numerics/surface/numerics_surface_library.hpp>

#include "model_arguments.hpp"
#include "peak_memory.hpp"
#include "surface_fixtures.hpp"

namespace
{
    using SurfaceLoader = std::function<
        std::shared_ptr< const quarn::TriangulatedSurface< 3 > >() >;

    // Loads the surface once per benchmark run, before timing starts. For a model file this is
    // where the whole model is read, and it is freed when the function returns.
    void flatten( benchmark::State& state, const SurfaceLoader& load )
    {
        quarn::NumericsSurfaceLibrary::initialize();
        const auto surface = load();
        // Peak resident memory with the mesh loaded but not yet flattened, reported as mesh_MiB;
        // peak_MiB, read at the end, also covers the solve.
        const auto peak_before = quarn::bench::peak_rss_mib();
        quarn::internal::LinearSolverReport report;
        double seconds { 0 };
        // Each benchmark is registered with one iteration, so report and seconds hold the values
        // of that single run.
        for ( auto _ : state )
        {
            // This clock covers only the parameterization call, not the attribute deletion, and is
            // reported as total_s beside the solver's own phase times.
            const auto start = std::chrono::steady_clock::now();
            report = quarn::internal::compute_LSCM_parameterization_with_report(
                *surface, "flat" );
            seconds = std::chrono::duration< double >(
                std::chrono::steady_clock::now() - start )
                          .count();
            // Removes the "flat" attribute so that any later iteration creates it anew rather than
            // finding it already present.
            surface->vertex_attribute_manager().delete_attribute( "flat" );
        }
        state.counters["triangles"] = surface->nb_polygons();
        state.counters["vertices"] = surface->nb_vertices();
        state.counters["unknowns"] = report.nb_unknowns;
        // Benchmark counters are doubles, so the method enumeration is written as its numeric
        // value.
        state.counters["method"] = static_cast< double >( report.method );
        state.counters["iterations"] = report.iterations;
        state.counters["levels"] = report.multigrid_levels;
        state.counters["factor_nnz"]
            = static_cast< double >( report.nb_factor_nonzeros );
        state.counters["residual"] = report.relative_residual;
        state.counters["normal_s"] = report.normal_equations_seconds;
        state.counters["analysis_s"] = report.analysis_seconds;
        state.counters["numeric_s"] = report.numeric_seconds;
        state.counters["total_s"] = seconds;
        state.counters["mesh_MiB"] = peak_before;
        state.counters["peak_MiB"] = quarn::bench::peak_rss_mib();
    }

    // Prefixes the name with "flatten/" and moves the loader into the lambda, so each registered
    // benchmark owns its own copy of it.
    void register_flattening( const std::string& name, SurfaceLoader load )
    {
        benchmark::RegisterBenchmark( ( "flatten/" + name ).c_str(),
            [load = std::move( load )]( benchmark::State& state )
            { flatten( state, load ); } )
            ->Iterations( 1 )
            ->Unit( benchmark::kSecond );
    }

    // The k-th surface of a model, sharing the model's lifetime.
    std::shared_ptr< const quarn::TriangulatedSurface< 3 > > model_surface(
        const std::string& file, std::size_t k )
    {
        // The model is held by a shared pointer so that the pointer returned below can share
        // ownership with it: the surface keeps the whole model alive.
        const auto brep
            = std::make_shared< quarn::BRep >( quarn::load_brep_msh( file ) );
        for ( const auto& surface : brep->surfaces() )
        {
            // Counts k down across the surfaces. For example, k = 2 skips two surfaces and returns
            // the third.
            if ( k-- == 0 )
            {
                // The cast gives null for a mesh that is not a TriangulatedSurface< 3 >. The
                // indices passed in come from register_model_surfaces, which keeps only surfaces
                // that pass this same cast.
                return { brep,
                    dynamic_cast< const quarn::TriangulatedSurface< 3 >* >(
                        &surface.mesh() ) };
            }
        }
        // Empty when k is at least the number of surfaces.
        return {};
    }

    // The model is read in each benchmark, so that only one is in memory.
    void register_model_surfaces( const std::string& file )
    {
        // This model is read only to list surface names and positions, and it is released when the
        // function returns.
        const auto model = quarn::load_brep_msh( file );
        std::size_t k { 0 };
        for ( const auto& surface : model.surfaces() )
        {
            // Only triangulated surfaces get a benchmark, but k still counts every surface, so it
            // matches the position model_surface walks.
            if ( dynamic_cast< const quarn::TriangulatedSurface< 3 >* >(
                     &surface.mesh() )
                != nullptr )
            {
                register_flattening(
                    file + "/" + std::string { surface.name() },
                    [file, k] { return model_surface( file, k ); } );
            }
            k++;
        }
    }
} // namespace

int main( int argc, char** argv )
{
    // Splits off the --msh model files; the remaining arguments go to the benchmark library.
    auto arguments = quarn::bench::split_model_arguments( argc, argv );
    for ( const auto& file : arguments.models )
    {
        register_model_surfaces( file );
    }
    if ( arguments.models.empty() )
    {
        // 6 rings² triangles: about 100 000, then 1 000 000.
        for ( const auto rings : { 129, 408 } )
        {
            // Exact triangle counts: 129 rings gives 6 × 16 641 = 99 846, and 408 rings gives 6 ×
            // 166 464 = 998 784.
            register_flattening( "spherical_cap/" + std::to_string( rings ),
                [rings]
                {
                    return std::shared_ptr<
                        const quarn::TriangulatedSurface< 3 > > {
                        quarn::test::spherical_cap( rings, 1., 1. )
                    };
                } );
        }
    }
    // Runs with the arguments that split_model_arguments did not take.
    return quarn::bench::run_benchmarks( std::move( arguments.others ) );
}
