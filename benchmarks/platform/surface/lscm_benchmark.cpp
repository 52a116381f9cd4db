// Flattening of a finely meshed spherical cap by least squares conformal
// maps: the whole operation (disk check, assembly, solve, attribute),
// with the solver's method and figures and the process's peak memory.

#include <chrono>

#include <benchmark/benchmark.h>

#include <quarn/numerics/surface/numerics_surface_library.hpp>

#include "lscm_solve.hpp"
#include "peak_memory.hpp"
#include "surface_fixtures.hpp"

namespace
{
    void flatten_spherical_cap( benchmark::State& state )
    {
        quarn::NumericsSurfaceLibrary::initialize();
        const auto rings = static_cast< int >( state.range( 0 ) );
        const auto surface = quarn::test::spherical_cap( rings, 1., 1. );
        const auto peak_before = quarn::bench::peak_rss_mib();
        quarn::internal::LinearSolverReport report;
        double seconds { 0 };
        for ( auto _ : state )
        {
            const auto start = std::chrono::steady_clock::now();
            report = quarn::detail::compute_LSCM_parameterization_with_report(
                *surface, "flat" );
            seconds = std::chrono::duration< double >(
                std::chrono::steady_clock::now() - start )
                          .count();
            surface->vertex_attribute_manager().delete_attribute( "flat" );
        }
        state.counters["triangles"] = surface->nb_polygons();
        state.counters["vertices"] = surface->nb_vertices();
        state.counters["unknowns"] = report.nb_unknowns;
        // 1: Cholesky factorisation, 2: conjugate gradients.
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
} // namespace

// 6 rings² triangles: about 100 000, then 1 000 000.
BENCHMARK( flatten_spherical_cap )
    ->Arg( 129 )
    ->Arg( 408 )
    ->Iterations( 1 )
    ->Unit( benchmark::kSecond );

BENCHMARK_MAIN();
