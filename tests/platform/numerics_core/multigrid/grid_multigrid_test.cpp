/*
 * Checks the conjugate-gradient solver with grid multigrid against a Cholesky factorisation, and
 * on grid-shaped 2D systems. CubeSystem writes the same 3D system into any LinearSolver it is
 * given, and numbers its nodes in the same order as its positions list, so a single fill can feed
 * both a direct and an iterative solver. Each test sets the settings and, where needed, the grid
 * positions, then fills the system and solves. The solver report supplies level counts, residuals
 * and iteration counts for the comparisons.
 */
#include <quarn/numerics/core/linear_solver.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "linear_solver_systems.hpp"

namespace
{
    using quarn::index_t;
    using quarn::LinearSolver;
    using quarn::internal::LinearSolverMethod;
    using quarn::internal::LinearSolverSettings;

    using linear_solver_systems::add_grid_system;
    using linear_solver_systems::grid_positions;

    // Curvature-like rows along the three axes of an n³ grid, interpolation
    // rows at random points, the lowest layer locked to a slope, a cavity
    // of variables in no equation, and starting values everywhere.
    struct CubeSystem
    {
        // Grid side. There are n³ variables, with i varying fastest.
        index_t n;

        [[nodiscard]] index_t node( index_t i, index_t j, index_t k ) const
        {
            // Linear index with i fastest, then j, then k. For n = 26, node(1, 2, 3) = 1 + 26 * (2
            // + 26 * 3) = 2081.
            return i + n * ( j + n * k );
        }

        [[nodiscard]] bool in_cavity( index_t i, index_t j, index_t k ) const
        {
            const auto centre = n / 2;
            // Each coordinate must lie in centre - 1 .. centre + 1, so the cavity is a 3 x 3 x 3
            // block of 27 nodes; for n = 26 that is 12..14 on each axis. Adding 2 on the left
            // keeps the test free of any subtraction on the index.
            return i + 2 > centre && i < centre + 2 && j + 2 > centre
                && j < centre + 2 && k + 2 > centre && k < centre + 2;
        }

        void fill( LinearSolver& solver ) const
        {
            for ( index_t i = 0; i < n; i++ )
            {
                for ( index_t j = 0; j < n; j++ )
                {
                    // The k = 0 layer, nodes 0 .. n² - 1, gets the slope 0.1 i - 0.05 j and is
                    // locked, so these values are fixed for both solvers.
                    solver.set_variable( node( i, j, 0 ), 0.1 * i - 0.05 * j );
                    solver.lock_variable( node( i, j, 0 ) );
                }
            }
            // Starting at n² covers every node above the locked layer, the cavity included.
            for ( index_t variable = n * n; variable < n * n * n; variable++ )
            {
                solver.set_variable( variable, std::sin( 0.1 * variable ) );
            }
            // Row capacity bound: at most 3 rows per node plus at most 40 point rows, which is
            // under 200. resize_nb_rows trims it to the rows actually written at the end.
            solver.create_system( 3 * n * n * n + 200 );
            index_t row { 0 };
            const std::array< std::array< index_t, 3 >, 3 > axes {
                { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } }
            };
            for ( index_t k = 1; k + 1 < n; k++ )
            {
                for ( index_t j = 1; j + 1 < n; j++ )
                {
                    for ( index_t i = 1; i + 1 < n; i++ )
                    {
                        for ( const auto& d : axes )
                        {
                            // A row is skipped when any of its three nodes is in the cavity.
                            // Cavity variables therefore appear in no equation, while rows next to
                            // the cavity that avoid it are kept.
                            if ( in_cavity( i - d[0], j - d[1], k - d[2] )
                                || in_cavity( i, j, k )
                                || in_cavity( i + d[0], j + d[1], k + d[2] ) )
                            {
                                continue;
                            }
                            // Second difference along axis d centred on an interior node, with
                            // weights 1, -2, 1.
                            solver.add_coefficient(
                                row, node( i - d[0], j - d[1], k - d[2] ), 1 );
                            solver.add_coefficient( row, node( i, j, k ), -2 );
                            solver.add_coefficient(
                                row, node( i + d[0], j + d[1], k + d[2] ), 1 );
                            row++;
                        }
                    }
                }
            }
            // Fixed seed: each call to fill draws the same 40 points, so the direct and iterative
            // solvers receive identical rows.
            std::mt19937 random { 5 };
            std::uniform_int_distribution< index_t > index { 0, n - 1 };
            for ( int point = 0; point < 40; point++ )
            {
                const auto i = index( random );
                const auto j = index( random );
                const auto k = index( random );
                // Skipped points still consume their draws, so fewer than 40 point rows may be
                // added.
                if ( in_cavity( i, j, k ) )
                {
                    continue;
                }
                solver.add_coefficient( row, node( i, j, k ), 1 );
                solver.add_rhs( row, std::cos( 0.3 * i ) * j - 0.2 * k );
                row++;
            }
            solver.resize_nb_rows( row );
        }

        [[nodiscard]] std::vector< index_t > positions() const
        {
            std::vector< index_t > positions;
            for ( index_t k = 0; k < n; k++ )
            {
                for ( index_t j = 0; j < n; j++ )
                {
                    for ( index_t i = 0; i < n; i++ )
                    {
                        // Three coordinates per node, in node() order, so the position of variable
                        // v starts at entry 3 v.
                        positions.insert( positions.end(), { i, j, k } );
                    }
                }
            }
            return positions;
        }
    };

    // The grid levels must reach the factorisation's solution with locks,
    // unused variables and starting values, whether the positions form the
    // grid or are too scattered to (then the matrix alone shapes the levels),
    // and in far fewer iterations on the grid.
    TEST( LinearSolver, GridMultigridMatchesTheFactorisation )
    {
        // n = 26 gives 17576 variables, with the cavity at 12..14 on each axis.
        const CubeSystem cube { 26 };
        const auto nb_variables = cube.n * cube.n * cube.n;
        LinearSolver direct { nb_variables };
        LinearSolverSettings settings;
        settings.method = LinearSolverMethod::cholesky;
        quarn::internal::set_linear_solver_settings( direct, settings );
        cube.fill( direct );
        ASSERT_TRUE( direct.solve() );

        // Multiplying every coordinate by 1000 keeps their order but spaces neighbours 1000 apart.
        auto scattered = cube.positions();
        for ( auto& coordinate : scattered )
        {
            coordinate *= 1000;
        }
        std::vector< index_t > iterations;
        // The first pass uses the true grid positions and the second the scattered ones;
        // iterations are stored in that order.
        for ( const auto& positions : { cube.positions(), scattered } )
        {
            LinearSolver solver { nb_variables };
            // The settings object still holds the Cholesky choice from the direct solve, so the
            // method is overwritten before each use.
            settings.method = LinearSolverMethod::conjugate_gradient;
            settings.multigrid_min_unknowns = 0;
            settings.cg_tolerance = 1e-13;
            quarn::internal::set_linear_solver_settings( solver, settings );
            quarn::internal::set_linear_solver_grid_positions(
                solver, 3, positions );
            cube.fill( solver );
            EXPECT_TRUE( solver.solve() );
            const auto& report
                = quarn::internal::linear_solver_report( solver );
            EXPECT_GT( report.multigrid_levels, 1 );
            EXPECT_LT( report.relative_residual, 1e-10 );
            iterations.push_back( report.iterations );
            for ( index_t variable = 0; variable < nb_variables; variable++ )
            {
                // ASSERT stops the test at the first variable that differs from the factorisation
                // by more than 1e-6, and prints its index.
                ASSERT_NEAR( solver.variable( variable ),
                    direct.variable( variable ), 1e-6 )
                    << "variable " << variable;
            }
        }
        // Coarse grids built from the positions must beat the aggregates
        // that the matrix alone gives (23 against 84 iterations here).
        ASSERT_EQ( iterations.size(), 2 );
        // The grid pass must need fewer than half the iterations of the scattered pass.
        EXPECT_LT( 2 * iterations[0], iterations[1] );
    }

    // The point of coarsening the grid itself: the iterations barely grow
    // with it (a grid 16 times larger), where aggregation without positions
    // needs several times more.
    TEST( LinearSolver, GridMultigridIterationsStayFlat )
    {
        // Solves the helper's n x n system in 2D, with or without grid positions, and returns the
        // iteration count.
        const auto iterations = []( index_t n, bool on_grid )
        {
            LinearSolver solver { n * n };
            LinearSolverSettings settings;
            settings.method = LinearSolverMethod::conjugate_gradient;
            settings.multigrid_min_unknowns = 0;
            quarn::internal::set_linear_solver_settings( solver, settings );
            if ( on_grid )
            {
                quarn::internal::set_linear_solver_grid_positions(
                    solver, 2, grid_positions( n ) );
            }
            add_grid_system( solver, n );
            EXPECT_TRUE( solver.solve() );
            return quarn::internal::linear_solver_report( solver ).iterations;
        };
        const auto small = iterations( 48, true );
        const auto large = iterations( 192, true );
        // 192 / 48 is 4 per side, which is 16 times the unknowns. The larger grid may need at most
        // 1.5 times the iterations of the smaller one.
        EXPECT_LE( 2 * large, 3 * small );
        // Without positions, the 192 grid must take more than three times as many iterations as it
        // does with them.
        EXPECT_LT( 3 * large, iterations( 192, false ) );
    }

    // Curvature rows alone leave the affine functions free: the grid levels
    // must still converge, to the curvature-free part of the start.
    TEST( LinearSolver, GridMultigridSolvesASingularSystem )
    {
        constexpr index_t N = 72;
        LinearSolver solver { N * N };
        LinearSolverSettings settings;
        settings.method = LinearSolverMethod::conjugate_gradient;
        settings.multigrid_min_unknowns = 0;
        quarn::internal::set_linear_solver_settings( solver, settings );
        quarn::internal::set_linear_solver_grid_positions(
            solver, 2, grid_positions( N ) );
        for ( index_t j = 0; j < N; j++ )
        {
            for ( index_t i = 0; i < N; i++ )
            {
                // The start is an affine part, 2 + 0.3 i - 0.1 j, plus sin(0.4 i) j, which has
                // curvature.
                solver.set_variable( i + N * j,
                    2. + 0.3 * i - 0.1 * j + std::sin( 0.4 * i ) * j );
            }
        }
        add_grid_system( solver, N, 0 );
        EXPECT_TRUE( solver.solve() );
        const auto value = [&]( index_t i, index_t j )
        { return solver.variable( i + N * j ); };
        // Samples i = 1, 6, .., 66 and j = 1, 8, .., 64. All are interior, so both neighbours
        // exist. Second differences near zero along both axes mean the result is affine along each
        // axis.
        for ( index_t j = 1; j + 1 < N; j += 7 )
        {
            for ( index_t i = 1; i + 1 < N; i += 5 )
            {
                // Checked first, so that a NaN or infinity fails here plainly rather than only
                // through EXPECT_NEAR.
                ASSERT_TRUE( std::isfinite( value( i, j ) ) );
                EXPECT_NEAR(
                    value( i - 1, j ) - 2 * value( i, j ) + value( i + 1, j ),
                    0., 1e-6 );
                EXPECT_NEAR(
                    value( i, j - 1 ) - 2 * value( i, j ) + value( i, j + 1 ),
                    0., 1e-6 );
            }
        }
    }

} // namespace
