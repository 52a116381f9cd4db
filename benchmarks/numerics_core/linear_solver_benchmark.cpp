// Least-squares systems shaped like a curvature minimisation on a regular
// grid: second differences along every derivative direction at interior
// nodes, weighted by a small factor, plus interpolation rows of random points
// whose right-hand side samples a smooth function.

#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <quarn/numerics/core/linear_solver.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "peak_memory.hpp"

namespace
{
    using quarn::index_t;
    using quarn::LinearSolver;
    using quarn::internal::LinearSolverMethod;

    // Scales each (1, -2, 1) second-difference row, so in the least-squares sum a curvature
    // residual counts 0.1² = 0.01 times as much as an interpolation residual of the same size.
    constexpr double CURVATURE_WEIGHT = 0.1;
    // Number of interpolation rows, fixed for every grid size; assemble adds it to the row bound
    // it gives create_system.
    constexpr int NB_DATA_POINTS = 300;

    template < index_t dimension >
    using Direction = std::array< int, dimension >;

    // Half of the neighbour offsets with components in {-1, 0, 1}: 4 in 2D
    // (axes and diagonals), 13 in 3D (axes, face and body diagonals).
    template < index_t dimension >
    std::vector< Direction< dimension > > derivative_directions()
    {
        std::vector< Direction< dimension > > directions;
        // 3^dimension offsets (9 in 2D, 27 in 3D) are numbered as base-3 codes, and each axis'
        // digit minus 1 is that axis' component.
        const int nb_offsets = static_cast< int >( std::pow( 3, dimension ) );
        // The middle code nb_offsets / 2 decodes to the zero offset, and codes c and nb_offsets -
        // 1 - c decode to opposite offsets, so the codes above the middle give each direction once
        // without its negative. In 2D, codes 5, 6, 7, 8 give (1,0), (-1,1), (0,1), (1,1).
        for ( int code = nb_offsets / 2 + 1; code < nb_offsets; code++ )
        {
            Direction< dimension > direction {};
            auto rest = code;
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                // Axis 0 takes the least significant digit: code 6 gives 6 % 3 - 1 = -1, then 2 %
                // 3 - 1 = 1.
                direction[axis] = rest % 3 - 1;
                rest /= 3;
            }
            directions.push_back( direction );
        }
        return directions;
    }

    template < index_t dimension >
    struct Grid
    {
        // Nodes per axis: the grid has n^dimension nodes with coordinates 0 to n - 1 on every
        // axis.
        index_t n;

        [[nodiscard]] index_t nb_nodes() const
        {
            index_t count { 1 };
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                count *= n;
            }
            return count;
        }

        // Grid-vertex indices of the nodes, node after node.
        [[nodiscard]] std::vector< index_t > positions() const
        {
            std::vector< index_t > positions;
            positions.reserve( std::size_t { nb_nodes() } * dimension );
            for ( index_t node = 0; node < nb_nodes(); node++ )
            {
                // Axis 0 varies fastest, matching node(): with n = 4, node 9 gives (1, 2), so the
                // flat array holds dimension coordinates per node in node order.
                auto rest = node;
                for ( index_t axis = 0; axis < dimension; axis++ )
                {
                    positions.push_back( rest % n );
                    rest /= n;
                }
            }
            return positions;
        }

        [[nodiscard]] index_t node(
            const std::array< index_t, dimension >& v ) const
        {
            index_t index { 0 };
            // The test-then-decrement loop visits dimension - 1 down to 0, leaving axis 0 least
            // significant: with n = 4, (1, 2) gives 2 * 4 + 1 = 9. Coordinates are not
            // range-checked.
            for ( auto axis = dimension; axis-- > 0; )
            {
                index = index * n + v[axis];
            }
            return index;
        }
    };

    template < index_t dimension >
    void assemble( LinearSolver& solver, const Grid< dimension >& grid )
    {
        const auto directions = derivative_directions< dimension >();
        const auto nb_nodes = grid.nb_nodes();
        // Upper bound on the rows: one per direction at every node plus the data rows. Boundary
        // nodes get none, so resize_nb_rows trims it at the end. For n = 64 in 2D, 4 * 4096 + 300
        // = 16 684 are reserved and 4 * 62² + 300 = 15 676 are used.
        solver.create_system(
            static_cast< index_t >( directions.size() ) * nb_nodes
            + NB_DATA_POINTS );
        index_t row { 0 };
        std::array< index_t, dimension > vertex {};
        for ( index_t node = 0; node < nb_nodes; node++ )
        {
            auto rest = node;
            bool interior { true };
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                vertex[axis] = rest % grid.n;
                rest /= grid.n;
                // Interior means 0 < v < n - 1 on every axis, so before and after, which move by
                // at most 1 per axis, stay inside the grid.
                interior
                    = interior && vertex[axis] > 0 && vertex[axis] + 1 < grid.n;
            }
            if ( !interior )
            {
                continue;
            }
            // Each direction gives one row, weight * (u[before] - 2 u[node] + u[after]), a second
            // difference along that direction.
            for ( const auto& direction : directions )
            {
                auto before = vertex;
                auto after = vertex;
                for ( index_t axis = 0; axis < dimension; axis++ )
                {
                    before[axis] -= direction[axis];
                    after[axis] += direction[axis];
                }
                solver.add_coefficient(
                    row, grid.node( before ), CURVATURE_WEIGHT );
                solver.add_coefficient( row, node, -2 * CURVATURE_WEIGHT );
                solver.add_coefficient(
                    row, grid.node( after ), CURVATURE_WEIGHT );
                row++;
            }
        }
        // Fixed seed: every iteration and run draws the same data points, so assemblies are
        // identical. Coordinates fall in [0, n - 1), the span of node coordinates.
        std::mt19937 random { 17 };
        std::uniform_real_distribution< double > coordinate { 0., grid.n - 1. };
        for ( int point = 0; point < NB_DATA_POINTS; point++ )
        {
            std::array< double, dimension > position {};
            std::array< index_t, dimension > cell {};
            double value { 0 };
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                position[axis] = coordinate( random );
                // Truncation floors the non-negative coordinate; clamping to n - 2 keeps cell + 1
                // a valid node on that axis.
                cell[axis] = std::min(
                    static_cast< index_t >( position[axis] ), grid.n - 2 );
                // Right-hand side, the sum over axes of sin(4 (axis + 1) x / n): for n = 64 at
                // (32, 16), both terms are sin(2), about 0.909, giving about 1.819.
                value
                    += std::sin( 4. * ( axis + 1 ) * position[axis] / grid.n );
            }
            // Bit axis of corner picks the upper node on that axis, giving the 2^dimension nodes
            // of the cell and their multilinear weights, which sum to 1. In 2D with local (0.25,
            // 0.5), corners 0 to 3 get 0.375, 0.125, 0.375, 0.125.
            for ( index_t corner = 0; corner < ( 1U << dimension ); corner++ )
            {
                auto corner_vertex = cell;
                double weight { 1 };
                for ( index_t axis = 0; axis < dimension; axis++ )
                {
                    const auto local = position[axis] - cell[axis];
                    const auto offset = ( corner >> axis ) & 1U;
                    corner_vertex[axis] += offset;
                    weight *= offset != 0 ? local : 1. - local;
                }
                solver.add_coefficient(
                    row, grid.node( corner_vertex ), weight );
            }
            // Only data rows get a right-hand side; curvature rows receive no add_rhs call.
            solver.add_rhs( row, value );
            row++;
        }
        // Shrinks the bound given to create_system to the rows actually written.
        solver.resize_nb_rows( row );
    }

    template < index_t dimension >
    void curvature_system( benchmark::State& state )
    {
        // Range 0 is n, range 1 the method as an int, and a nonzero range 2 hands the solver the
        // grid positions.
        const Grid< dimension > grid { static_cast< index_t >(
            state.range( 0 ) ) };
        quarn::internal::LinearSolverSettings settings;
        settings.method = static_cast< LinearSolverMethod >( state.range( 1 ) );
        quarn::internal::LinearSolverReport report;
        double assembly_seconds { 0 };
        double solve_seconds { 0 };
        for ( auto _ : state )
        {
            // A new solver per iteration, so each iteration times a full assembly and solve;
            // construction and settings stay outside both timers.
            LinearSolver solver { grid.nb_nodes() };
            quarn::internal::set_linear_solver_settings( solver, settings );
            if ( state.range( 2 ) != 0 )
            {
                // Positions follow Grid::node's numbering, dimension coordinates per unknown.
                quarn::internal::set_linear_solver_grid_positions(
                    solver, dimension, grid.positions() );
            }
            const auto start = std::chrono::steady_clock::now();
            assemble( solver, grid );
            const auto assembled = std::chrono::steady_clock::now();
            solver.solve();
            const auto solved = std::chrono::steady_clock::now();
            // Summed over iterations, then divided by the iteration count below to give means per
            // run.
            assembly_seconds
                += std::chrono::duration< double >( assembled - start ).count();
            solve_seconds
                += std::chrono::duration< double >( solved - assembled )
                       .count();
            // Overwritten each iteration, so the report counters come from the last run only.
            report = quarn::internal::linear_solver_report( solver );
            // Reading one unknown keeps the solve's result observable.
            benchmark::DoNotOptimize( solver.variable( 0 ) );
        }
        const auto runs = static_cast< double >( state.iterations() );
        state.counters["unknowns"] = report.nb_unknowns;
        state.counters["cholesky"]
            = report.method == LinearSolverMethod::cholesky ? 1 : 0;
        state.counters["factor_nnz"]
            = static_cast< double >( report.nb_factor_nonzeros );
        state.counters["factor_flops"] = report.factor_flops;
        state.counters["iterations"] = report.iterations;
        state.counters["mg_levels"] = report.multigrid_levels;
        state.counters["rel_residual"] = report.relative_residual;
        state.counters["assembly_s"] = assembly_seconds / runs;
        state.counters["solve_s"] = solve_seconds / runs;
        state.counters["normal_s"] = report.normal_equations_seconds;
        state.counters["analysis_s"] = report.analysis_seconds;
        state.counters["numeric_s"] = report.numeric_seconds;
        state.counters["peak_rss_MiB"] = quarn::bench::peak_rss_mib();
    }

    // Methods as ints, because benchmark arguments are integers; curvature_system casts range 1
    // back.
    constexpr auto AUTOMATIC
        = static_cast< int >( LinearSolverMethod::automatic );
    constexpr auto CHOLESKY
        = static_cast< int >( LinearSolverMethod::cholesky );
    constexpr auto CG
        = static_cast< int >( LinearSolverMethod::conjugate_gradient );
} // namespace

// Small sizes, with the method of the automatic choice and the other one.
BENCHMARK( curvature_system< 2 > )
    ->ArgNames( { "n", "method", "grid" } )
    ->Args( { 64, AUTOMATIC, 0 } )
    ->Args( { 64, CG, 0 } )
    ->Args( { 128, AUTOMATIC, 0 } )
    ->Args( { 128, CG, 0 } )
    ->Args( { 256, AUTOMATIC, 0 } )
    ->Args( { 256, CG, 0 } )
    ->Unit( benchmark::kMillisecond );
// From 16³ = 4 096 to 32³ = 32 768 unknowns.
BENCHMARK( curvature_system< 3 > )
    ->ArgNames( { "n", "method", "grid" } )
    ->Args( { 16, AUTOMATIC, 0 } )
    ->Args( { 16, CHOLESKY, 0 } )
    ->Args( { 24, AUTOMATIC, 0 } )
    ->Args( { 24, CHOLESKY, 0 } )
    ->Args( { 32, AUTOMATIC, 0 } )
    ->Args( { 32, CHOLESKY, 0 } )
    ->Unit( benchmark::kMillisecond );
// Large sizes, run once: up to a million unknowns, with the grid positions
// given to the solver (grid:1) or not. Peak memory is per process, so run
// these one at a time (--benchmark_filter).
BENCHMARK( curvature_system< 2 > )
    ->ArgNames( { "n", "method", "grid" } )
    ->Args( { 512, AUTOMATIC, 0 } )
    ->Args( { 512, CG, 0 } )
    ->Args( { 512, AUTOMATIC, 1 } )
    ->Args( { 1024, AUTOMATIC, 0 } )
    ->Args( { 1024, AUTOMATIC, 1 } )
    ->Args( { 1024, CHOLESKY, 0 } )
    ->Iterations( 1 )
    ->Unit( benchmark::kMillisecond );
// 64³ = 262 144 and 100³ = 1 000 000 unknowns, each with and without grid positions.
BENCHMARK( curvature_system< 3 > )
    ->ArgNames( { "n", "method", "grid" } )
    ->Args( { 64, AUTOMATIC, 0 } )
    ->Args( { 64, AUTOMATIC, 1 } )
    ->Args( { 100, AUTOMATIC, 0 } )
    ->Args( { 100, AUTOMATIC, 1 } )
    ->Iterations( 1 )
    ->Unit( benchmark::kMillisecond );

// Parses the library's flags, such as --benchmark_filter, and runs every registered benchmark.
BENCHMARK_MAIN();
