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
#include <quarn/numerics/core/linear_solver_system.hpp>

namespace
{
    using quarn::index_t;
    using quarn::LinearSolver;
    using quarn::detail::LinearSolverMethod;
    using quarn::detail::LinearSolverSettings;

    // One way through the solver.
    struct SolverPath
    {
        const char* name;
        LinearSolverMethod method;
        std::size_t factor_memory_budget;
        index_t multigrid_min_unknowns {
            LinearSolverSettings {}.multigrid_min_unknowns
        };
        // Variables told to the solver as vertices of this many.
        index_t vertex_block_size { 0 };
        quarn::detail::VertexMesh vertex_mesh {
            quarn::detail::VertexMesh::solid
        };
    };

    LinearSolver make_solver( index_t nb_variables, const SolverPath& path )
    {
        LinearSolver solver { nb_variables };
        LinearSolverSettings settings;
        settings.method = path.method;
        settings.factor_memory_budget = path.factor_memory_budget;
        settings.multigrid_min_unknowns = path.multigrid_min_unknowns;
        settings.cg_tolerance = 1e-14;
        quarn::detail::set_linear_solver_settings( solver, settings );
        if ( path.vertex_block_size > 0 )
        {
            quarn::detail::set_linear_solver_vertex_blocks( solver,
                path.vertex_block_size, nb_variables / path.vertex_block_size,
                path.vertex_mesh );
        }
        return solver;
    }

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

    constexpr std::size_t ENOUGH_MEMORY = std::size_t { 1 } << 30;

    INSTANTIATE_TEST_SUITE_P( Methods, LinearSolverMethodTest,
        testing::Values( SolverPath { "Automatic",
                             LinearSolverMethod::automatic, ENOUGH_MEMORY },
            SolverPath {
                "Cholesky", LinearSolverMethod::cholesky, ENOUGH_MEMORY },
            SolverPath { "VertexOrderedCholesky", LinearSolverMethod::automatic,
                ENOUGH_MEMORY, LinearSolverSettings {}.multigrid_min_unknowns,
                2, quarn::detail::VertexMesh::surface },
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
        const auto& report = quarn::detail::linear_solver_report( solver );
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
        solver.set_variable( 0, 1. );
        solver.lock_variable( 0 );
        solver.set_variable( 4, 9. );
        solver.lock_variable( 4 );
        // A starting value on a free variable does not lock it.
        solver.set_variable( 2, 100. );
        solver.create_system( 4 );
        for ( index_t row = 0; row < 4; row++ )
        {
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
            EXPECT_NEAR( solver.variable( 0 ), weighted_sum / total_weight,
                FREE_DIRECTION_TOLERANCE );
        }
    }

    TEST_P( LinearSolverMethodTest, ValuesAndLocksSurviveANewSystem )
    {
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

    // Least-squares system shaped like a curvature minimisation on an n x n
    // grid: second differences along 4 directions and interpolation rows.
    void add_grid_system( LinearSolver& solver, index_t n, int nb_points = 30 )
    {
        const auto node = [n]( index_t i, index_t j ) { return i + n * j; };
        const std::array< std::array< int, 2 >, 4 > directions { { { 1, 0 },
            { 0, 1 }, { 1, 1 }, { 1, -1 } } };
        solver.create_system( 4 * n * n + 100 );
        index_t row { 0 };
        for ( index_t j = 1; j + 1 < n; j++ )
        {
            for ( index_t i = 1; i + 1 < n; i++ )
            {
                for ( const auto& d : directions )
                {
                    solver.add_coefficient(
                        row, node( i - d[0], j - d[1] ), 0.1 );
                    solver.add_coefficient( row, node( i, j ), -0.2 );
                    solver.add_coefficient(
                        row, node( i + d[0], j + d[1] ), 0.1 );
                    row++;
                }
            }
        }
        std::mt19937 random { 1 };
        std::uniform_real_distribution< double > coordinate { 0., n - 1. };
        for ( int point = 0; point < nb_points; point++ )
        {
            const auto x = coordinate( random );
            const auto y = coordinate( random );
            const auto i = std::min( static_cast< index_t >( x ), n - 2 );
            const auto j = std::min( static_cast< index_t >( y ), n - 2 );
            const auto u = x - i;
            const auto v = y - j;
            solver.add_coefficient( row, node( i, j ), ( 1 - u ) * ( 1 - v ) );
            solver.add_coefficient( row, node( i + 1, j ), u * ( 1 - v ) );
            solver.add_coefficient( row, node( i, j + 1 ), ( 1 - u ) * v );
            solver.add_coefficient( row, node( i + 1, j + 1 ), u * v );
            solver.add_rhs( row, std::sin( 0.3 * x ) + std::cos( 0.2 * y ) );
            row++;
        }
        solver.resize_nb_rows( row );
    }

    // Grid-vertex indices of the variables of add_grid_system.
    std::vector< index_t > grid_positions( index_t n )
    {
        std::vector< index_t > positions;
        for ( index_t j = 0; j < n; j++ )
        {
            for ( index_t i = 0; i < n; i++ )
            {
                positions.insert( positions.end(), { i, j } );
            }
        }
        return positions;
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
            settings.cg_tolerance = 1e-13;
            quarn::detail::set_linear_solver_settings( solver, settings );
            if ( test.on_grid )
            {
                quarn::detail::set_linear_solver_grid_positions(
                    solver, 2, grid_positions( N ) );
            }
            add_grid_system( solver, N );
            EXPECT_TRUE( solver.solve() );
            const auto& report = quarn::detail::linear_solver_report( solver );
            EXPECT_EQ( report.method, test.expected_method );
            EXPECT_EQ( report.nb_unknowns, N * N );
            EXPECT_EQ( report.iterations > 0,
                test.expected_method
                    == LinearSolverMethod::conjugate_gradient );
            EXPECT_LT( report.relative_residual, 1e-10 );
            EXPECT_EQ(
                report.multigrid_levels > 1, test.multigrid_min_unknowns == 0 );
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

    // Curvature-like rows along the three axes of an n³ grid, interpolation
    // rows at random points, the lowest layer locked to a slope, a cavity
    // of variables in no equation, and starting values everywhere.
    struct CubeSystem
    {
        index_t n;

        [[nodiscard]] index_t node( index_t i, index_t j, index_t k ) const
        {
            return i + n * ( j + n * k );
        }

        [[nodiscard]] bool in_cavity( index_t i, index_t j, index_t k ) const
        {
            const auto centre = n / 2;
            return i + 2 > centre && i < centre + 2 && j + 2 > centre
                && j < centre + 2 && k + 2 > centre && k < centre + 2;
        }

        void fill( LinearSolver& solver ) const
        {
            for ( index_t i = 0; i < n; i++ )
            {
                for ( index_t j = 0; j < n; j++ )
                {
                    solver.set_variable( node( i, j, 0 ), 0.1 * i - 0.05 * j );
                    solver.lock_variable( node( i, j, 0 ) );
                }
            }
            for ( index_t variable = n * n; variable < n * n * n; variable++ )
            {
                solver.set_variable( variable, std::sin( 0.1 * variable ) );
            }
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
                            if ( in_cavity( i - d[0], j - d[1], k - d[2] )
                                || in_cavity( i, j, k )
                                || in_cavity( i + d[0], j + d[1], k + d[2] ) )
                            {
                                continue;
                            }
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
            std::mt19937 random { 5 };
            std::uniform_int_distribution< index_t > index { 0, n - 1 };
            for ( int point = 0; point < 40; point++ )
            {
                const auto i = index( random );
                const auto j = index( random );
                const auto k = index( random );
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
        const CubeSystem cube { 26 };
        const auto nb_variables = cube.n * cube.n * cube.n;
        LinearSolver direct { nb_variables };
        LinearSolverSettings settings;
        settings.method = LinearSolverMethod::cholesky;
        quarn::detail::set_linear_solver_settings( direct, settings );
        cube.fill( direct );
        ASSERT_TRUE( direct.solve() );

        auto scattered = cube.positions();
        for ( auto& coordinate : scattered )
        {
            coordinate *= 1000;
        }
        std::vector< index_t > iterations;
        for ( const auto& positions : { cube.positions(), scattered } )
        {
            LinearSolver solver { nb_variables };
            settings.method = LinearSolverMethod::conjugate_gradient;
            settings.multigrid_min_unknowns = 0;
            settings.cg_tolerance = 1e-13;
            quarn::detail::set_linear_solver_settings( solver, settings );
            quarn::detail::set_linear_solver_grid_positions(
                solver, 3, positions );
            cube.fill( solver );
            EXPECT_TRUE( solver.solve() );
            const auto& report = quarn::detail::linear_solver_report( solver );
            EXPECT_GT( report.multigrid_levels, 1 );
            EXPECT_LT( report.relative_residual, 1e-10 );
            iterations.push_back( report.iterations );
            for ( index_t variable = 0; variable < nb_variables; variable++ )
            {
                ASSERT_NEAR( solver.variable( variable ),
                    direct.variable( variable ), 1e-6 )
                    << "variable " << variable;
            }
        }
        // Coarse grids built from the positions must beat the aggregates
        // that the matrix alone gives (23 against 84 iterations here).
        ASSERT_EQ( iterations.size(), 2 );
        EXPECT_LT( 2 * iterations[0], iterations[1] );
    }

    // The point of coarsening the grid itself: the iterations barely grow
    // with it (a grid 16 times larger), where aggregation without positions
    // needs several times more.
    TEST( LinearSolver, GridMultigridIterationsStayFlat )
    {
        const auto iterations = []( index_t n, bool on_grid )
        {
            LinearSolver solver { n * n };
            LinearSolverSettings settings;
            settings.method = LinearSolverMethod::conjugate_gradient;
            settings.multigrid_min_unknowns = 0;
            quarn::detail::set_linear_solver_settings( solver, settings );
            if ( on_grid )
            {
                quarn::detail::set_linear_solver_grid_positions(
                    solver, 2, grid_positions( n ) );
            }
            add_grid_system( solver, n );
            EXPECT_TRUE( solver.solve() );
            return quarn::detail::linear_solver_report( solver ).iterations;
        };
        const auto small = iterations( 48, true );
        const auto large = iterations( 192, true );
        EXPECT_LE( 2 * large, 3 * small );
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
        quarn::detail::set_linear_solver_settings( solver, settings );
        quarn::detail::set_linear_solver_grid_positions(
            solver, 2, grid_positions( N ) );
        for ( index_t j = 0; j < N; j++ )
        {
            for ( index_t i = 0; i < N; i++ )
            {
                solver.set_variable( i + N * j,
                    2. + 0.3 * i - 0.1 * j + std::sin( 0.4 * i ) * j );
            }
        }
        add_grid_system( solver, N, 0 );
        EXPECT_TRUE( solver.solve() );
        const auto value = [&]( index_t i, index_t j )
        { return solver.variable( i + N * j ); };
        for ( index_t j = 1; j + 1 < N; j += 7 )
        {
            for ( index_t i = 1; i + 1 < N; i += 5 )
            {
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

    // How a scattered test system is handed to the solver.
    struct GridSystemCase
    {
        const char* name;
        // Positions in lexicographic order of the variables.
        bool numbered_in_order;
        bool rows_in_order;
        bool gathered_on_grid;
    };

    // Rows coupling each node with stencil neighbours (one or two steps along
    // axes and diagonals), with nodes further away, with repeated and
    // cancelling columns and locked variables; one variable is in no row.
    // Gathered on the grid or not, the solution must be the general one.
    void check_grid_normal_equations( index_t nx, index_t ny, index_t nz )
    {
        const index_t nb_variables = nx * ny * nz;
        const index_t unused = nb_variables / 3 + 1;
        std::vector< index_t > positions;
        for ( index_t k = 0; k < nz; k++ )
        {
            for ( index_t j = 0; j < ny; j++ )
            {
                for ( index_t i = 0; i < nx; i++ )
                {
                    positions.insert( positions.end(), { i, j, k } );
                }
            }
        }
        const auto node = [&]( std::array< index_t, 3 > position )
        { return position[0] + nx * ( position[1] + ny * position[2] ); };
        struct Row
        {
            std::vector< std::pair< index_t, double > > entries;
            double rhs;
        };
        std::vector< Row > rows;
        std::mt19937 random { 11 };
        std::uniform_real_distribution< double > value { -1., 1. };
        std::uniform_int_distribution< int > step { -2, 2 };
        for ( index_t variable = 0; variable < nb_variables; variable++ )
        {
            if ( variable == unused )
            {
                continue;
            }
            // Keeps the least-squares solution unique.
            rows.push_back( { { { variable, 0.3 } }, value( random ) } );
            std::array< index_t, 3 > other {};
            for ( index_t axis = 0; axis < 3; axis++ )
            {
                const auto extent = std::array { nx, ny, nz }[axis];
                const auto moved
                    = static_cast< int >( positions[3 * variable + axis] )
                    + step( random );
                other[axis] = static_cast< index_t >(
                    std::clamp( moved, 0, static_cast< int >( extent ) - 1 ) );
            }
            auto far = ( variable * 53 + 17 ) % nb_variables;
            far = far == unused ? 0 : far;
            const auto a = value( random );
            rows.push_back(
                { { { variable, a }, { node( other ), value( random ) },
                      { far, 0.5 * value( random ) }, { variable, -0.5 * a },
                      { far, 0.25 } },
                    value( random ) } );
        }
        // Both columns cancel out: the row is empty.
        rows.push_back(
            { { { 3, 1. }, { 4, 2. }, { 3, -1. }, { 4, -2. } }, 1. } );
        const auto fill
            = [&]( LinearSolver& solver, std::span< const index_t > variable_of,
                  bool rows_in_order )
        {
            for ( index_t variable = 0; variable < nb_variables; variable += 7 )
            {
                solver.set_variable( variable_of[variable], 0.1 * variable );
                solver.lock_variable( variable_of[variable] );
            }
            solver.set_variable( variable_of[unused], 42. );
            const auto nb_rows = static_cast< index_t >( rows.size() );
            solver.create_system( nb_rows );
            for ( index_t r = 0; r < nb_rows; r++ )
            {
                const auto row = rows_in_order ? r : nb_rows - 1 - r;
                for ( const auto& [variable, coefficient] : rows[row].entries )
                {
                    solver.add_coefficient(
                        row, variable_of[variable], coefficient );
                }
                solver.add_rhs( row, rows[row].rhs );
            }
        };
        std::vector< index_t > identity( nb_variables );
        std::iota( identity.begin(), identity.end(), 0 );
        LinearSolverSettings settings;
        settings.method = LinearSolverMethod::cholesky;
        LinearSolver general { nb_variables };
        quarn::detail::set_linear_solver_settings( general, settings );
        fill( general, identity, true );
        ASSERT_TRUE( general.solve() );
        ASSERT_FALSE( quarn::detail::linear_solver_report( general )
                          .normal_equations_on_grid );

        for ( const auto& test_case :
            { GridSystemCase { "on the grid", true, true, true },
                GridSystemCase { "numbered out of order", false, true, false },
                GridSystemCase { "rows out of order", true, false, false } } )
        {
            SCOPED_TRACE( test_case.name );
            // A reversed numbering keeps the grid but not its order.
            auto variable_of = identity;
            auto solver_positions = positions;
            if ( !test_case.numbered_in_order )
            {
                std::reverse( variable_of.begin(), variable_of.end() );
                for ( index_t variable = 0; variable < nb_variables;
                      variable++ )
                {
                    std::copy_n( positions.begin() + 3 * variable, 3,
                        solver_positions.begin() + 3 * variable_of[variable] );
                }
            }
            LinearSolver solver { nb_variables };
            quarn::detail::set_linear_solver_settings( solver, settings );
            quarn::detail::set_linear_solver_grid_positions(
                solver, 3, solver_positions );
            fill( solver, variable_of, test_case.rows_in_order );
            ASSERT_TRUE( solver.solve() );
            const auto& report = quarn::detail::linear_solver_report( solver );
            EXPECT_EQ(
                report.normal_equations_on_grid, test_case.gathered_on_grid );
            EXPECT_EQ( report.nb_unknowns,
                quarn::detail::linear_solver_report( general ).nb_unknowns );
            for ( index_t variable = 0; variable < nb_variables; variable++ )
            {
                ASSERT_NEAR( solver.variable( variable_of[variable] ),
                    general.variable( variable ), 1e-10 )
                    << "variable " << variable;
            }
        }
    }

    // The narrow box maps different steps to one difference of indices.
    TEST( LinearSolver, GridNormalEquationsMatchTheGeneralAssembly )
    {
        for ( const auto& [nx, ny, nz] : { std::array< index_t, 3 > { 6, 5, 4 },
                  std::array< index_t, 3 > { 2, 3, 2 } } )
        {
            SCOPED_TRACE( nx );
            check_grid_normal_equations( nx, ny, nz );
        }
    }

    // Blocks in order are the coefficients added one by one: same system,
    // same grid gathering, same solution. Blocks out of order still solve
    // the same system, by the general assembly.
    TEST( LinearSolver, CoefficientBlocksActAsCoefficientsAddedInOrder )
    {
        constexpr index_t N = 12;
        LinearSolverSettings settings;
        settings.method = LinearSolverMethod::cholesky;
        const auto make = [&]
        {
            LinearSolver solver { N * N };
            quarn::detail::set_linear_solver_settings( solver, settings );
            quarn::detail::set_linear_solver_grid_positions(
                solver, 2, grid_positions( N ) );
            return solver;
        };
        auto reference = make();
        add_grid_system( reference, N );
        const auto system = quarn::detail::linear_solver_system( reference );
        ASSERT_TRUE( reference.solve() );

        const auto& coefficients = system.coefficients;
        const auto third = coefficients.size() / 3;
        using Block = std::vector< LinearSolver::Coefficient >;
        const std::vector< Block > blocks { { coefficients.begin(),
                                                coefficients.begin() + third },
            {}, { coefficients.begin() + third, coefficients.end() } };
        for ( const bool in_order : { true, false } )
        {
            SCOPED_TRACE( in_order ? "in order" : "out of order" );
            auto solver = make();
            solver.create_system(
                static_cast< index_t >( system.right_hand_side.size() ) );
            auto moved = blocks;
            if ( !in_order )
            {
                std::reverse( moved.begin(), moved.end() );
            }
            quarn::detail::add_linear_solver_coefficient_blocks(
                solver, std::move( moved ) );
            for ( index_t row = 0; row < system.right_hand_side.size(); row++ )
            {
                solver.add_rhs( row, system.right_hand_side[row] );
            }
            const auto added = quarn::detail::linear_solver_system( solver );
            ASSERT_EQ( added.coefficients.size(), coefficients.size() );
            if ( in_order )
            {
                for ( std::size_t i = 0; i < coefficients.size(); i++ )
                {
                    ASSERT_EQ( added.coefficients[i].row, coefficients[i].row );
                    ASSERT_EQ(
                        added.coefficients[i].column, coefficients[i].column );
                    ASSERT_EQ(
                        added.coefficients[i].value, coefficients[i].value );
                }
            }
            ASSERT_TRUE( solver.solve() );
            EXPECT_EQ( quarn::detail::linear_solver_report( solver )
                           .normal_equations_on_grid,
                in_order );
            for ( index_t variable = 0; variable < N * N; variable++ )
            {
                ASSERT_NEAR( solver.variable( variable ),
                    reference.variable( variable ), 1e-10 );
            }
        }
    }

    TEST( LinearSolver, GridPositionsMustFitTheVariablesAndADimension )
    {
        LinearSolver solver { 4 };
        EXPECT_THROW( quarn::detail::set_linear_solver_grid_positions(
                          solver, 2, { 0, 0, 1, 0, 0, 1 } ),
            quarn::CorvaneException );
        EXPECT_THROW( quarn::detail::set_linear_solver_grid_positions(
                          solver, 0, { 0, 0, 1, 0 } ),
            quarn::CorvaneException );
        EXPECT_THROW( quarn::detail::set_linear_solver_grid_positions(
                          solver, 4, std::vector< index_t >( 16, 0 ) ),
            quarn::CorvaneException );
    }

    TEST( LinearSolver, VariablesAreSetAndReadFromSeveralThreads )
    {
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
        EXPECT_EQ( std::accumulate( sums.begin(), sums.end(), 0. ), total );
    }

    TEST( LinearSolver, MovedSolverKeepsItsState )
    {
        LinearSolver solver { 2 };
        solver.set_variable( 1, 4. );
        solver.lock_variable( 1 );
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
        solver.add_coefficient( 0, 2, 1. );
        EXPECT_THROW( solver.solve(), quarn::CorvaneException );
    }
} // namespace
