/*
 * Tests the public use of LinearSolver: set and lock variables, create a system, add coefficients
 * and right-hand sides, solve, then read the variables. make_solver turns each SolverPath into a
 * solver with its settings and optional vertex blocks. LinearSolverMethodTest runs small dense,
 * chain and edge-case systems through each of seven paths and checks the results against Eigen or
 * hand-derived values. LinearSolverPathTest runs ten setting cases on the shared grid system,
 * checks the method each one reports, and matches every solution to the first one. Plain tests
 * cover argument checks, access from several threads, moves and an out-of-range column.
 */
#include <quarn/numerics/core/linear_solver.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include <Eigen/Dense>

#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>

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

    // One way through the solver.
    struct SolverPath
    {
        const char* name;
        LinearSolverMethod method;
        // With the automatic method, a budget of 0 rules out the full factorisation, so the solver
        // turns to conjugate gradients.
        std::size_t factor_memory_budget;
        // Defaults to the library's own threshold. Paths that set 0 here turn on multigrid
        // whatever the system size.
        index_t multigrid_min_unknowns {
            LinearSolverSettings {}.multigrid_min_unknowns
        };
        // Variables told to the solver as vertices of this many.
        index_t vertex_block_size { 0 };
        // Only read when vertex_block_size is above zero.
        quarn::internal::VertexMesh vertex_mesh {
            quarn::internal::VertexMesh::solid
        };
    };

    LinearSolver make_solver( index_t nb_variables, const SolverPath& path )
    {
        LinearSolver solver { nb_variables };
        LinearSolverSettings settings;
        settings.method = path.method;
        settings.factor_memory_budget = path.factor_memory_budget;
        settings.multigrid_min_unknowns = path.multigrid_min_unknowns;
        // A tight tolerance so the iterative paths meet the same 1e-9 and 1e-8 bounds as the
        // factorisation.
        settings.cg_tolerance = 1e-14;
        quarn::internal::set_linear_solver_settings( solver, settings );
        if ( path.vertex_block_size > 0 )
        {
            // The vertex count is nb_variables divided by the block size, truncating; for example,
            // 8 variables in blocks of 2 give 4 vertices.
            quarn::internal::set_linear_solver_vertex_blocks( solver,
                path.vertex_block_size, nb_variables / path.vertex_block_size,
                path.vertex_mesh );
        }
        return solver;
    }

    // Writes one solver row per matrix row and skips zero entries, so the solver sees only the
    // sparse pattern. The right-hand side is still added for a row whose entries are all zero.
    void add_dense_rows( LinearSolver& solver, const Eigen::MatrixXd& matrix,
        const Eigen::VectorXd& rhs )
    {
        solver.create_system( static_cast< index_t >( matrix.rows() ) );
        for ( index_t row = 0; row < matrix.rows(); row++ )
        {
            for ( index_t column = 0; column < matrix.cols(); column++ )
            {
                if ( matrix( row, column ) != 0 )
                {
                    solver.add_coefficient(
                        row, column, matrix( row, column ) );
                }
            }
            solver.add_rhs( row, rhs( row ) );
        }
    }

    // A fixed seed gives the same matrix on every path, so each test compares the paths on one
    // system.
    Eigen::MatrixXd random_matrix(
        index_t rows, index_t columns, unsigned seed )
    {
        std::mt19937 random { seed };
        std::uniform_real_distribution< double > value { -1., 1. };
        Eigen::MatrixXd matrix( rows, columns );
        for ( index_t row = 0; row < rows; row++ )
        {
            for ( index_t column = 0; column < columns; column++ )
            {
                // About a third of the entries are zero, as in a sparse system.
                const auto entry = value( random );
                // Entries of [-1, 1) with magnitude under 0.33 span 0.66 of its width of 2, which
                // is about 33% of the draws.
                matrix( row, column ) = std::abs( entry ) < 0.33 ? 0. : entry;
            }
        }
        return matrix;
    }

    // Each test body runs through every path of the solver: the automatic
    // choice, the factorisation, conjugate gradients with the Jacobi
    // preconditioner (forced), with incomplete Cholesky (chosen for a
    // system of small fronts when the factor exceeds the memory budget) and
    // with algebraic multigrid (chosen for large systems, here for all),
    // also over vertices of one variable each.
    class LinearSolverMethodTest : public testing::TestWithParam< SolverPath >
    {
    };

    // 2^30 bytes (1 GiB), far above what any factor in these tests needs, so memory never rules
    // out the factorisation.
    constexpr std::size_t ENOUGH_MEMORY = std::size_t { 1 } << 30;

    // Fields are positional: name, method, budget, then multigrid_min_unknowns, vertex_block_size
    // and vertex_mesh. The generator uses each path's name as the test-name suffix.
    INSTANTIATE_TEST_SUITE_P( Methods, LinearSolverMethodTest,
        testing::Values( SolverPath { "Automatic",
                             LinearSolverMethod::automatic, ENOUGH_MEMORY },
            SolverPath {
                "Cholesky", LinearSolverMethod::cholesky, ENOUGH_MEMORY },
            SolverPath { "VertexOrderedCholesky", LinearSolverMethod::automatic,
                ENOUGH_MEMORY, LinearSolverSettings {}.multigrid_min_unknowns,
                2, quarn::internal::VertexMesh::surface },
            SolverPath { "JacobiConjugateGradient",
                LinearSolverMethod::conjugate_gradient, ENOUGH_MEMORY },
            SolverPath { "IncompleteCholeskyConjugateGradient",
                LinearSolverMethod::automatic, 0 },
            SolverPath { "MultigridConjugateGradient",
                LinearSolverMethod::conjugate_gradient, ENOUGH_MEMORY, 0 },
            SolverPath { "VertexMultigridConjugateGradient",
                LinearSolverMethod::conjugate_gradient, ENOUGH_MEMORY, 0, 1 } ),
        []( const testing::TestParamInfo< SolverPath >& info )
        { return std::string { info.param.name }; } );

    TEST_P( LinearSolverMethodTest, RecoversTheSolutionOfAConsistentSystem )
    {
        // The right-hand side is matrix * expected, so the 12 x 5 system is consistent, and with
        // full column rank its least-squares solution is expected itself, with zero residual.
        const auto matrix = random_matrix( 12, 5, 7 );
        const Eigen::VectorXd expected { { 1., -2., 3., 0.5, -4. } };
        auto solver = make_solver( 5, GetParam() );
        add_dense_rows( solver, matrix, matrix * expected );
        solver.solve();
        for ( index_t variable = 0; variable < 5; variable++ )
        {
            EXPECT_NEAR(
                solver.variable( variable ), expected( variable ), 1e-9 );
        }
        const auto& report = quarn::internal::linear_solver_report( solver );
        // Checks the report as well as the values, so a path that stops early but lands near the
        // answer still fails.
        EXPECT_TRUE( report.success );
        EXPECT_LT( report.relative_residual, 1e-10 );
    }

    TEST_P( LinearSolverMethodTest, MinimisesTheResidualOfAnInconsistentSystem )
    {
        const auto matrix = random_matrix( 30, 8, 11 );
        std::mt19937 random { 3 };
        std::normal_distribution< double > noise;
        Eigen::VectorXd rhs( 30 );
        for ( auto& value : rhs )
        {
            value = noise( random );
        }
        // Eigen's column-pivoted QR gives the least-squares reference. The assertion that follows
        // makes sure the noise right-hand side really leaves a residual, so this case differs from
        // the consistent one.
        const Eigen::VectorXd expected
            = matrix.colPivHouseholderQr().solve( rhs );
        ASSERT_GT( ( matrix * expected - rhs ).norm(), 0.1 );

        auto solver = make_solver( 8, GetParam() );
        add_dense_rows( solver, matrix, rhs );
        solver.solve();
        for ( index_t variable = 0; variable < 8; variable++ )
        {
            EXPECT_NEAR(
                solver.variable( variable ), expected( variable ), 1e-8 );
        }
    }

    TEST_P( LinearSolverMethodTest, LockedVariablesKeepTheirValues )
    {
        // A chain of differences x_i - x_{i+1} = 0 pinned at both ends fills
        // in linearly between the pins.
        auto solver = make_solver( 5, GetParam() );
        // Each value is set before its lock, so the lock holds that value.
        solver.set_variable( 0, 1. );
        solver.lock_variable( 0 );
        solver.set_variable( 4, 9. );
        solver.lock_variable( 4 );
        // A starting value on a free variable does not lock it.
        solver.set_variable( 2, 100. );
        solver.create_system( 4 );
        for ( index_t row = 0; row < 4; row++ )
        {
            // Row i reads x_i - x_{i+1} = 0 with no right-hand side added. Between pins 1 and 9
            // over four steps the least-squares answer is x_i = 1 + 2i, that is 1, 3, 5, 7, 9.
            solver.add_coefficient( row, row, 1. );
            solver.add_coefficient( row, row + 1, -1. );
        }
        solver.solve();
        EXPECT_TRUE( solver.is_variable_locked( 0 ) );
        EXPECT_FALSE( solver.is_variable_locked( 2 ) );
        EXPECT_TRUE( solver.is_variable_locked( 4 ) );
        for ( index_t variable = 0; variable < 5; variable++ )
        {
            EXPECT_NEAR(
                solver.variable( variable ), 1. + 2. * variable, 1e-9 );
        }
        // Exact equality: solve must not touch locked variables at all, not even by rounding.
        EXPECT_EQ( solver.variable( 0 ), 1. );
        EXPECT_EQ( solver.variable( 4 ), 9. );
    }

    TEST_P( LinearSolverMethodTest, RepeatedCoefficientsAddUp )
    {
        // Split every entry of a system into random parts given in shuffled
        // order: the solution must not change.
        const auto matrix = random_matrix( 10, 4, 5 );
        const Eigen::VectorXd expected { { 2., -1., 0.25, 3. } };
        const Eigen::VectorXd rhs = matrix * expected;
        // Each entry a becomes first = f * a with f in [-1, 2), plus a - first. Parts can
        // therefore exceed the entry or take the opposite sign, and a zero entry gives two zero
        // parts. The solver must sum every pair wherever it falls in the shuffled order.
        std::vector< LinearSolver::Coefficient > parts;
        std::mt19937 random { 9 };
        std::uniform_real_distribution< double > fraction { -1., 2. };
        for ( index_t row = 0; row < 10; row++ )
        {
            for ( index_t column = 0; column < 4; column++ )
            {
                const auto first = fraction( random ) * matrix( row, column );
                parts.push_back(
                    { .row = row, .column = column, .value = first } );
                parts.push_back( { .row = row,
                    .column = column,
                    .value = matrix( row, column ) - first } );
            }
        }
        std::shuffle( parts.begin(), parts.end(), random );

        auto solver = make_solver( 4, GetParam() );
        solver.create_system( 10 );
        for ( const auto& part : parts )
        {
            // The overload that takes a LinearSolver::Coefficient with row, column and value.
            solver.add_coefficient( part );
        }
        for ( index_t row = 0; row < 10; row++ )
        {
            solver.add_rhs( row, rhs( row ) );
        }
        solver.solve();
        for ( index_t variable = 0; variable < 4; variable++ )
        {
            EXPECT_NEAR(
                solver.variable( variable ), expected( variable ), 1e-9 );
        }
    }

    TEST_P( LinearSolverMethodTest, ResizingDropsTheRowsBeyondTheNewCount )
    {
        auto solver = make_solver( 2, GetParam() );
        // Ten rows are made and rows 2 and 7 are filled; resizing to 2 drops rows 2 to 9. What
        // remains gives x0 = 3 and x1 = 4 / 2 = 2.
        solver.create_system( 10 );
        solver.add_coefficient( 0, 0, 1. );
        solver.add_rhs( 0, 3. );
        solver.add_coefficient( 1, 1, 2. );
        solver.add_rhs( 1, 4. );
        // Rows that contradict the first two, then dropped.
        solver.add_coefficient( 2, 0, 5. );
        solver.add_rhs( 2, -50. );
        solver.add_coefficient( 7, 1, 1. );
        solver.add_rhs( 7, 100. );
        solver.resize_nb_rows( 2 );
        solver.solve();
        EXPECT_NEAR( solver.variable( 0 ), 3., 1e-12 );
        EXPECT_NEAR( solver.variable( 1 ), 2., 1e-12 );
    }

    TEST_P( LinearSolverMethodTest, VariableInNoEquationKeepsItsStartingValue )
    {
        auto solver = make_solver( 4, GetParam() );
        solver.set_variable( 1, 7.5 );
        // Appears only with coefficients that cancel out.
        solver.set_variable( 3, -2. );
        solver.create_system( 2 );
        // The +1 and -1 on variable 3 cancel, so it has no effective coefficient. Like variable 1,
        // which appears in no row, it must keep its starting value exactly. The other rows give x0
        // = 4 / 2 = 2 and x2 = -1.
        solver.add_coefficient( 0, 0, 2. );
        solver.add_coefficient( 0, 3, 1. );
        solver.add_coefficient( 0, 3, -1. );
        solver.add_rhs( 0, 4. );
        solver.add_coefficient( 1, 2, 1. );
        solver.add_rhs( 1, -1. );
        solver.solve();
        EXPECT_NEAR( solver.variable( 0 ), 2., 1e-12 );
        EXPECT_EQ( solver.variable( 1 ), 7.5 );
        EXPECT_NEAR( solver.variable( 2 ), -1., 1e-12 );
        EXPECT_EQ( solver.variable( 3 ), -2. );
    }

    TEST_P( LinearSolverMethodTest, EmptySystemsKeepTheStartingValues )
    {
        // A system with no rows and one with six empty rows must both leave every value alone.
        // Variable 1 was never set and reads 0.
        for ( const index_t nb_rows : { 0U, 6U } )
        {
            auto solver = make_solver( 3, GetParam() );
            solver.set_variable( 0, 1.5 );
            solver.set_variable( 2, -3. );
            solver.lock_variable( 2 );
            solver.create_system( nb_rows );
            solver.solve();
            EXPECT_EQ( solver.variable( 0 ), 1.5 );
            EXPECT_EQ( solver.variable( 1 ), 0. );
            EXPECT_EQ( solver.variable( 2 ), -3. );
        }
    }

    // A free direction of a rank-deficient system is only resolved to about
    // 1e-16 / relative regularisation by the factorisation.
    constexpr double FREE_DIRECTION_TOLERANCE = 5e-3;

    TEST_P(
        LinearSolverMethodTest, IdenticalColumnsKeepTheirStartingDifference )
    {
        // Only x0 + x1 is determined: the free direction x0 - x1 stays where
        // it started.
        auto solver = make_solver( 3, GetParam() );
        // Starting at x0 = 3 and x1 = 1 gives a sum of 4 and a difference of 2. Rows 0 and 1 are
        // x0 + x1 = 6 and 2x0 + 2x1 = 12, which are consistent and parallel. So only the sum
        // moves, to 6, and the answer is x0 = 4, x1 = 2. Row 2 fixes x2 = 1 on its own.
        solver.set_variable( 0, 3. );
        solver.set_variable( 1, 1. );
        solver.create_system( 3 );
        for ( index_t row = 0; row < 2; row++ )
        {
            solver.add_coefficient( row, 0, 1. + row );
            solver.add_coefficient( row, 1, 1. + row );
            solver.add_rhs( row, 6. * ( 1. + row ) );
        }
        solver.add_coefficient( 2, 2, 1. );
        solver.add_rhs( 2, 1. );
        solver.solve();
        for ( index_t variable = 0; variable < 3; variable++ )
        {
            EXPECT_TRUE( std::isfinite( solver.variable( variable ) ) );
        }
        EXPECT_NEAR( solver.variable( 0 ) + solver.variable( 1 ), 6., 1e-8 );
        // The free difference gets the looser FREE_DIRECTION_TOLERANCE, while the determined sum
        // must hold to 1e-8.
        EXPECT_NEAR( solver.variable( 0 ) - solver.variable( 1 ), 2.,
            FREE_DIRECTION_TOLERANCE );
        EXPECT_NEAR( solver.variable( 2 ), 1., 1e-12 );
    }

    TEST_P( LinearSolverMethodTest, UnanchoredDifferencesKeepTheStartingShift )
    {
        // x_{i+1} - x_i = step along a chain fixes everything but a common
        // shift c (x_i = c + step i), which the starting values s decide:
        // the change x - s has zero mean once weighted by the diagonal of AᵀA
        // (1 at the chain ends, 2 inside). A zero step makes the right-hand
        // side vanish, which must not reset the values to zero.
        constexpr index_t SIZE = 50;
        // Step 1 checks a nonzero right-hand side; step 0 checks that an all-zero right-hand side
        // still keeps the starting shift.
        for ( const double step : { 1., 0. } )
        {
            SCOPED_TRACE( step );
            auto solver = make_solver( SIZE, GetParam() );
            double weighted_sum { 0 };
            double total_weight { 0 };
            for ( index_t variable = 0; variable < SIZE; variable++ )
            {
                const auto start = 3. + std::sin( variable );
                solver.set_variable( variable, start );
                // With 50 variables the weights sum to 1 + 48 * 2 + 1 = 98. The expected shift is
                // the weighted mean of start - step * i.
                const auto weight
                    = variable == 0 || variable + 1 == SIZE ? 1. : 2.;
                weighted_sum += weight * ( start - step * variable );
                total_weight += weight;
            }
            solver.create_system( SIZE - 1 );
            for ( index_t row = 0; row + 1 < SIZE; row++ )
            {
                solver.add_coefficient( row, row + 1, 1. );
                solver.add_coefficient( row, row, -1. );
                solver.add_rhs( row, step );
            }
            solver.solve();
            for ( index_t variable = 0; variable < SIZE; variable++ )
            {
                ASSERT_TRUE( std::isfinite( solver.variable( variable ) ) );
                if ( variable > 0 )
                {
                    EXPECT_NEAR( solver.variable( variable )
                            - solver.variable( variable - 1 ),
                        step, 1e-8 );
                }
            }
            // x_0 = c + step * 0 = c, so the first variable alone shows the chosen shift.
            EXPECT_NEAR( solver.variable( 0 ), weighted_sum / total_weight,
                FREE_DIRECTION_TOLERANCE );
        }
    }

    TEST_P( LinearSolverMethodTest, ValuesAndLocksSurviveANewSystem )
    {
        // First system: x1 - x0 = 1 with x0 locked at 2 gives x1 = 3, and x2 = 5. Second system: 2
        // x2 + x0 = 0 gives x2 = -1, while x1 is in no row and stays at 3.
        auto solver = make_solver( 3, GetParam() );
        solver.set_variable( 0, 2. );
        solver.lock_variable( 0 );
        solver.create_system( 2 );
        solver.add_coefficient( 0, 1, 1. );
        solver.add_coefficient( 0, 0, -1. );
        solver.add_rhs( 0, 1. );
        solver.add_coefficient( 1, 2, 1. );
        solver.add_rhs( 1, 5. );
        solver.solve();
        EXPECT_NEAR( solver.variable( 1 ), 3., 1e-12 );

        // The second system leaves x1 out: it keeps the solved value.
        solver.create_system( 1 );
        solver.add_coefficient( 0, 2, 2. );
        solver.add_coefficient( 0, 0, 1. );
        solver.add_rhs( 0, 0. );
        solver.solve();
        EXPECT_TRUE( solver.is_variable_locked( 0 ) );
        EXPECT_EQ( solver.variable( 0 ), 2. );
        EXPECT_NEAR( solver.variable( 1 ), 3., 1e-12 );
        EXPECT_NEAR( solver.variable( 2 ), -1., 1e-12 );
    }

    // Every path of the solver, on the same grid system: the factorisation,
    // conjugate gradients with the Jacobi preconditioner (forced), and with
    // incomplete Cholesky (the automatic choice when the factor exceeds the
    // memory budget but its fronts are small), with algebraic multigrid
    // (forced or chosen), and the automatic choice on
    // a 3D-like cost limit.
    // Grid sizes: the larger one splits the parallel matrix product of the
    // iterations into several blocks.
    constexpr index_t NO_MULTIGRID = std::numeric_limits< index_t >::max();

    class LinearSolverPathTest : public testing::TestWithParam< index_t >
    {
    };

    // 24 x 24 and 92 x 92 grids, giving 576 and 8464 unknowns.
    INSTANTIATE_TEST_SUITE_P(
        GridSizes, LinearSolverPathTest, testing::Values( 24U, 92U ) );

    TEST_P( LinearSolverPathTest, EveryMethodGivesTheSameSolution )
    {
        const index_t N = GetParam();
        struct Case
        {
            const char* name;
            LinearSolverMethod method;
            std::size_t factor_memory_budget;
            double factor_flops_ratio;
            LinearSolverMethod expected_method;
            index_t multigrid_min_unknowns { NO_MULTIGRID };
            index_t direct_max_unknowns { NO_MULTIGRID };
            // The solver is told the grid positions of the variables.
            bool on_grid { false };
        };
        const std::size_t enough = std::size_t { 1 } << 30;
        // Forced factorisation with a budget of 0 shows that forcing overrides the budget. A
        // factor_flops_ratio of 1e-3 and a direct_max_unknowns of 100 (below 576) both push the
        // automatic choice to conjugate gradients.
        const std::array< Case, 10 > cases { {
            { "forced factorisation", LinearSolverMethod::cholesky, 0, 0,
                LinearSolverMethod::cholesky },
            { "forced iterations", LinearSolverMethod::conjugate_gradient,
                enough, 600, LinearSolverMethod::conjugate_gradient },
            { "automatic, small system", LinearSolverMethod::automatic, enough,
                600, LinearSolverMethod::cholesky },
            { "automatic, over the memory budget",
                LinearSolverMethod::automatic, 0, 600,
                LinearSolverMethod::conjugate_gradient },
            { "automatic, over the cost limit", LinearSolverMethod::automatic,
                enough, 1e-3, LinearSolverMethod::conjugate_gradient },
            { "forced iterations, multigrid",
                LinearSolverMethod::conjugate_gradient, enough, 600,
                LinearSolverMethod::conjugate_gradient, 0 },
            { "automatic, over the memory budget, multigrid",
                LinearSolverMethod::automatic, 0, 600,
                LinearSolverMethod::conjugate_gradient, 0 },
            { "automatic, beyond the factorisation size",
                LinearSolverMethod::automatic, enough, 600,
                LinearSolverMethod::conjugate_gradient, 0, 100 },
            { "forced iterations, multigrid on the grid",
                LinearSolverMethod::conjugate_gradient, enough, 600,
                LinearSolverMethod::conjugate_gradient, 0, NO_MULTIGRID, true },
            { "automatic, beyond the factorisation size, on the grid",
                LinearSolverMethod::automatic, enough, 600,
                LinearSolverMethod::conjugate_gradient, 0, 100, true },
        } };
        std::vector< double > reference;
        for ( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            LinearSolver solver { N * N };
            LinearSolverSettings settings;
            settings.method = test.method;
            settings.factor_memory_budget = test.factor_memory_budget;
            settings.factor_flops_ratio = test.factor_flops_ratio;
            settings.multigrid_min_unknowns = test.multigrid_min_unknowns;
            settings.direct_max_unknowns = test.direct_max_unknowns;
            settings.direct_max_entries_per_unknown = 0;
            // 1e-13 leaves room under the 1e-10 residual bound checked below.
            settings.cg_tolerance = 1e-13;
            quarn::internal::set_linear_solver_settings( solver, settings );
            if ( test.on_grid )
            {
                // grid_positions gives two coordinates per variable, matching the dimension of 2.
                quarn::internal::set_linear_solver_grid_positions(
                    solver, 2, grid_positions( N ) );
            }
            add_grid_system( solver, N );
            EXPECT_TRUE( solver.solve() );
            const auto& report
                = quarn::internal::linear_solver_report( solver );
            EXPECT_EQ( report.method, test.expected_method );
            EXPECT_EQ( report.nb_unknowns, N * N );
            // Iterations are reported exactly when conjugate gradients is the expected method.
            // More than one multigrid level appears exactly when multigrid_min_unknowns is 0.
            EXPECT_EQ( report.iterations > 0,
                test.expected_method
                    == LinearSolverMethod::conjugate_gradient );
            EXPECT_LT( report.relative_residual, 1e-10 );
            EXPECT_EQ(
                report.multigrid_levels > 1, test.multigrid_min_unknowns == 0 );
            // The first case, forced factorisation, becomes the reference; every later case must
            // match it within 1e-6.
            if ( reference.empty() )
            {
                for ( index_t variable = 0; variable < N * N; variable++ )
                {
                    reference.push_back( solver.variable( variable ) );
                }
                continue;
            }
            for ( index_t variable = 0; variable < N * N; variable++ )
            {
                EXPECT_NEAR(
                    solver.variable( variable ), reference[variable], 1e-6 );
            }
        }
    }

    TEST( LinearSolver, GridPositionsMustFitTheVariablesAndADimension )
    {
        LinearSolver solver { 4 };
        // Six entries cannot hold 4 variables of dimension 2, which need 8. Dimension 0 is
        // rejected. Dimension 4 is rejected even though its 16 entries match 4 variables.
        EXPECT_THROW( quarn::internal::set_linear_solver_grid_positions(
                          solver, 2, { 0, 0, 1, 0, 0, 1 } ),
            quarn::CorvaneException );
        EXPECT_THROW( quarn::internal::set_linear_solver_grid_positions(
                          solver, 0, { 0, 0, 1, 0 } ),
            quarn::CorvaneException );
        EXPECT_THROW( quarn::internal::set_linear_solver_grid_positions(
                          solver, 4, std::vector< index_t >( 16, 0 ) ),
            quarn::CorvaneException );
    }

    TEST( LinearSolver, VariablesAreSetAndReadFromSeveralThreads )
    {
        // Each of the 4 threads writes and reads the indices congruent to its number modulo 4, so
        // no index is shared but neighbours are.
        constexpr index_t NB_THREADS = 4;
        constexpr index_t NB_VARIABLES = 40000;
        LinearSolver solver { NB_VARIABLES };
        std::vector< std::thread > threads;
        std::vector< double > sums( NB_THREADS, 0. );
        for ( index_t thread = 0; thread < NB_THREADS; thread++ )
        {
            threads.emplace_back(
                [&solver, &sums, thread]
                {
                    // Interleaved indices, so that neighbouring doubles are
                    // written by different threads.
                    for ( auto index = thread; index < NB_VARIABLES;
                          index += NB_THREADS )
                    {
                        solver.set_variable( index, 0.5 * index );
                        // Each thread reads back its own write, so its sum holds only values it
                        // set itself.
                        sums[thread] += solver.variable( index );
                    }
                } );
        }
        for ( auto& thread : threads )
        {
            thread.join();
        }
        double total { 0 };
        for ( index_t index = 0; index < NB_VARIABLES; index++ )
        {
            ASSERT_EQ( solver.variable( index ), 0.5 * index );
            total += solver.variable( index );
        }
        // Exact equality holds because every value is a multiple of 0.5 and the total, 0.5 *
        // 799980000 = 399990000, is far below 2^53, so no sum rounds.
        EXPECT_EQ( std::accumulate( sums.begin(), sums.end(), 0. ), total );
    }

    TEST( LinearSolver, MovedSolverKeepsItsState )
    {
        LinearSolver solver { 2 };
        solver.set_variable( 1, 4. );
        solver.lock_variable( 1 );
        // The value 4 and the lock on variable 1 must carry over. Then x0 + x1 = 10 gives x0 = 6.
        LinearSolver moved { std::move( solver ) };
        moved.create_system( 1 );
        moved.add_coefficient( 0, 0, 1. );
        moved.add_coefficient( 0, 1, 1. );
        moved.add_rhs( 0, 10. );
        moved.solve();
        EXPECT_NEAR( moved.variable( 0 ), 6., 1e-12 );
        EXPECT_TRUE( moved.is_variable_locked( 1 ) );
    }

    TEST( LinearSolver, ColumnBeyondTheVariablesIsRejected )
    {
        LinearSolver solver { 2 };
        solver.create_system( 1 );
        // Column 2 is beyond the two variables. add_coefficient accepts it, and solve is what
        // throws.
        solver.add_coefficient( 0, 2, 1. );
        EXPECT_THROW( solver.solve(), quarn::CorvaneException );
    }
} // namespace
