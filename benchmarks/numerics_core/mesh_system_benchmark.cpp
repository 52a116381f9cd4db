// Least-squares systems shaped like those of a frame field on a tetrahedral
// mesh of n³ vertices (see tests/platform/numerics_core/mesh_systems.hpp):
// nine copies of the edge Laplacian tied at the boundary (the frame-field
// smoother), and three coupled copies of a connection Laplacian with locked
// pairs (the parameterization),
// reporting the iterations, the set-up and solve times and the peak memory.
// The argument `solver` picks the way: 0 Jacobi-preconditioned conjugate
// gradients, 1 the multigrid told the unknowns of each vertex, 2 the same
// told the pairs of the connection as blocks of 2, 3 the factorisation.

#include <chrono>
#include <ctime>
#include <type_traits>

#include <benchmark/benchmark.h>

#include <quarn/numerics/core/linear_solver.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "mesh_systems.hpp"
#include "peak_memory.hpp"

namespace
{
    using quarn::index_t;
    using quarn::LinearSolver;

    double cpu_seconds()
    {
        return static_cast< double >( std::clock() ) / CLOCKS_PER_SEC;
    }

    template < typename System >
    void solve_mesh_system( benchmark::State& state, index_t block_size )
    {
        const auto mesh = quarn::test::lattice_mesh(
            static_cast< index_t >( state.range( 0 ) ), 3 );
        System system { mesh };
        if constexpr ( std::is_same_v< System, quarn::test::ConnectionSystem > )
        {
            // A smooth parameterization with a little curl.
            system.period = 8;
            system.noise = 0.01;
        }
        const auto way = state.range( 1 );
        const auto vertex_blocks = way == 1 || way == 2;
        quarn::internal::LinearSolverSettings settings;
        settings.method = way == 3
            ? quarn::internal::LinearSolverMethod::cholesky
            : quarn::internal::LinearSolverMethod::conjugate_gradient;
        if ( !vertex_blocks )
        {
            settings.multigrid_min_unknowns = quarn::NO_ID;
        }
        quarn::internal::LinearSolverReport report;
        double solve_seconds { 0 };
        double solve_cpu_seconds { 0 };
        for ( auto _ : state )
        {
            LinearSolver solver { system.nb_variables() };
            quarn::internal::set_linear_solver_settings( solver, settings );
            if ( vertex_blocks )
            {
                const auto size = way == 2 ? 2 : block_size;
                quarn::internal::set_linear_solver_vertex_blocks(
                    solver, size, mesh.nb_vertices() * ( block_size / size ) );
            }
            system.fill( solver, 7 );
            const auto start = std::chrono::steady_clock::now();
            const auto cpu_start = cpu_seconds();
            solver.solve();
            solve_seconds += std::chrono::duration< double >(
                std::chrono::steady_clock::now() - start )
                                 .count();
            solve_cpu_seconds += cpu_seconds() - cpu_start;
            report = quarn::internal::linear_solver_report( solver );
            benchmark::DoNotOptimize( solver.variable( 0 ) );
        }
        const auto runs = static_cast< double >( state.iterations() );
        state.counters["vertices"] = mesh.nb_vertices();
        state.counters["unknowns"] = report.nb_unknowns;
        state.counters["iterations"] = report.iterations;
        state.counters["levels"] = report.multigrid_levels;
        state.counters["factor_nnz"]
            = static_cast< double >( report.nb_factor_nonzeros );
        state.counters["residual"] = report.relative_residual;
        state.counters["normal_s"] = report.normal_equations_seconds;
        state.counters["setup_s"] = report.preconditioner_seconds;
        state.counters["solve_s"] = solve_seconds / runs;
        state.counters["solve_cpu_s"] = solve_cpu_seconds / runs;
        state.counters["peak_MiB"] = quarn::bench::peak_rss_mib();
    }

    void harmonic_system( benchmark::State& state )
    {
        solve_mesh_system< quarn::test::AlignedHarmonicSystem >(
            state, quarn::test::AlignedHarmonicSystem::SIZE );
    }

    void connection_system( benchmark::State& state )
    {
        solve_mesh_system< quarn::test::ConnectionSystem >(
            state, quarn::test::ConnectionSystem::SIZE );
    }
} // namespace

// About 25 000 to 200 000 tetrahedra (6 (n - 1)³). Peak memory is per
// process: run one size at a time (--benchmark_filter) to read it.
// The factorisation only where it fits in a few GiB.
BENCHMARK( harmonic_system )
    ->ArgNames( { "n", "solver" } )
    ->ArgsProduct( { { 17, 24, 33 }, { 0, 1 } } )
    ->Args( { 17, 3 } )
    ->Iterations( 1 )
    ->Unit( benchmark::kSecond );
BENCHMARK( connection_system )
    ->ArgNames( { "n", "solver" } )
    ->ArgsProduct( { { 17, 24, 33 }, { 0, 1, 2 } } )
    ->Args( { 17, 3 } )
    ->Args( { 24, 3 } )
    ->Iterations( 1 )
    ->Unit( benchmark::kSecond );

BENCHMARK_MAIN();
