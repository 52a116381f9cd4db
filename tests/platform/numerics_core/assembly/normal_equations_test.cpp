/*
 * Checks that the solver's normal equations, gathered on a grid of variable positions, give the
 * same least-squares solution as the general assembly without positions. The first test builds
 * rows once, solves them in a reference solver with no positions, then solves them again with
 * positions for three cases: in order, with the variables renumbered, and with the rows filled
 * backwards. The report's normal_equations_on_grid flag must be set only when both the numbering
 * and the rows are in order. The second test feeds a reference system back as coefficient blocks,
 * in order and reversed, and checks that both orders give the same solution.
 */
#include <quarn/numerics/core/linear_solver.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/numerics/core/linear_solver_settings.hpp>
#include <quarn/numerics/core/linear_solver_system.hpp>

#include "linear_solver_systems.hpp"

namespace
{
    using quarn::index_t;
    using quarn::LinearSolver;
    using quarn::internal::LinearSolverMethod;
    using quarn::internal::LinearSolverSettings;

    using linear_solver_systems::add_grid_system;
    using linear_solver_systems::grid_positions;

    // How a scattered test system is handed to the solver.
    struct GridSystemCase
    {
        // Shown by SCOPED_TRACE so a failing assertion names its case.
        const char* name;
        // Positions in lexicographic order of the variables.
        bool numbered_in_order;
        // When false, fill adds the rows from last to first; each row keeps its own index, so only
        // the order of the calls changes.
        bool rows_in_order;
        // The value the report's normal_equations_on_grid flag must have after solving this case.
        bool gathered_on_grid;
    };

    // Rows coupling each node with stencil neighbours (one or two steps along
    // axes and diagonals), with nodes further away, with repeated and
    // cancelling columns and locked variables; one variable is in no row.
    // Gathered on the grid or not, the solution must be the general one.
    void check_grid_normal_equations( index_t nx, index_t ny, index_t nz )
    {
        const index_t nb_variables = nx * ny * nz;
        // For a 6 x 5 x 4 grid this is 120 / 3 + 1 = 41, and for 2 x 3 x 2 it is 5; the loop below
        // skips it.
        const index_t unused = nb_variables / 3 + 1;
        // Three coordinates per variable with i running fastest, so variable v's position sits at
        // 3v to 3v + 2. This matches the numbering that node computes.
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
        // Maps grid coordinates to a variable: (1, 2, 3) on 6 x 5 x 4 gives 1 + 6 * (2 + 5 * 3) =
        // 103.
        const auto node = [&]( std::array< index_t, 3 > position )
        { return position[0] + nx * ( position[1] + ny * position[2] ); };
        struct Row
        {
            std::vector< std::pair< index_t, double > > entries;
            double rhs;
        };
        std::vector< Row > rows;
        // A fixed seed makes the rows, and so the expected solution, the same on every run.
        std::mt19937 random { 11 };
        std::uniform_real_distribution< double > value { -1., 1. };
        // One step of -2 to 2 per axis. After clamping, a node at i = 0 with step -2 stays at 0,
        // so other can be the variable itself.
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
            // A node far away in the numbering: for variable 0 of 120 this is 17. It becomes 0
            // when it would hit the unused variable.
            auto far = ( variable * 53 + 17 ) % nb_variables;
            far = far == unused ? 0 : far;
            const auto a = value( random );
            // The variable is listed twice, a and -0.5a, summing to 0.5a, and far is listed twice
            // as well. These repeated columns must be summed the same way by both assemblies.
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
            // Locks variables 0, 7, 14, ... at 0.1 times their index. The value is set before the
            // lock, so the locked variable keeps it.
            for ( index_t variable = 0; variable < nb_variables; variable += 7 )
            {
                solver.set_variable( variable_of[variable], 0.1 * variable );
                solver.lock_variable( variable_of[variable] );
            }
            // Gives the variable that appears in no row a value; the comparison below covers every
            // variable, including this one.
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
        // The reference has no grid positions, so it can only use the general assembly, and its
        // flag must stay false.
        LinearSolver general { nb_variables };
        quarn::internal::set_linear_solver_settings( general, settings );
        fill( general, identity, true );
        ASSERT_TRUE( general.solve() );
        ASSERT_FALSE( quarn::internal::linear_solver_report( general )
                          .normal_equations_on_grid );

        for ( const auto& test_case :
            { GridSystemCase { "on the grid", true, true, true },
                GridSystemCase { "numbered out of order", false, true, false },
                GridSystemCase { "rows out of order", true, false, false } } )
        {
            SCOPED_TRACE( test_case.name );
            // A reversed numbering keeps the grid but not its order.
            auto variable_of = identity;
            // Reversing the numbering maps test variable v to solver variable nb_variables - 1 -
            // v. Its position moves with it: with 12 variables, solver variable 11 gets (0, 0, 0).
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
            quarn::internal::set_linear_solver_settings( solver, settings );
            // Three coordinates per variable, in solver numbering.
            quarn::internal::set_linear_solver_grid_positions(
                solver, 3, solver_positions );
            fill( solver, variable_of, test_case.rows_in_order );
            ASSERT_TRUE( solver.solve() );
            const auto& report
                = quarn::internal::linear_solver_report( solver );
            EXPECT_EQ(
                report.normal_equations_on_grid, test_case.gathered_on_grid );
            // Locks and the unused variable must leave the same count of unknowns in both
            // assemblies.
            EXPECT_EQ( report.nb_unknowns,
                quarn::internal::linear_solver_report( general ).nb_unknowns );
            for ( index_t variable = 0; variable < nb_variables; variable++ )
            {
                // Solver values are read through variable_of, so the reversed case is compared
                // variable by variable with the reference.
                ASSERT_NEAR( solver.variable( variable_of[variable] ),
                    general.variable( variable ), 1e-10 )
                    << "variable " << variable;
            }
        }
    }

    // The narrow box maps different steps to one difference of indices.
    TEST( LinearSolver, GridNormalEquationsMatchTheGeneralAssembly )
    {
        // An index difference is di + nx * dj + nx * ny * dk. With nx = 2, the step (1, 0, 0) and
        // the step (-1, 1, 0) both give 1.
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
        // A 12 x 12 grid: 144 variables with two coordinates each.
        constexpr index_t N = 12;
        LinearSolverSettings settings;
        settings.method = LinearSolverMethod::cholesky;
        const auto make = [&]
        {
            LinearSolver solver { N * N };
            quarn::internal::set_linear_solver_settings( solver, settings );
            quarn::internal::set_linear_solver_grid_positions(
                solver, 2, grid_positions( N ) );
            return solver;
        };
        auto reference = make();
        add_grid_system( reference, N );
        // auto without & holds its own copy, so the coefficients and right-hand side read here are
        // kept whatever reference.solve() does afterwards.
        const auto system = quarn::detail::linear_solver_system( reference );
        ASSERT_TRUE( reference.solve() );

        const auto& coefficients = system.coefficients;
        // Integer division; the blocks are the first third, an empty block, then the rest, so an
        // empty block must be accepted.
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
                // Reversed, the tail block comes first. Each coefficient still carries its row and
                // column, so the system is unchanged.
                std::reverse( moved.begin(), moved.end() );
            }
            quarn::internal::add_linear_solver_coefficient_blocks(
                solver, std::move( moved ) );
            // The right-hand side is not part of the blocks and is added row by row.
            for ( index_t row = 0; row < system.right_hand_side.size(); row++ )
            {
                solver.add_rhs( row, system.right_hand_side[row] );
            }
            const auto added = quarn::detail::linear_solver_system( solver );
            ASSERT_EQ( added.coefficients.size(), coefficients.size() );
            if ( in_order )
            {
                // Exact equality: blocks in order must produce the identical coefficient list, not
                // just an equivalent one.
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
            // Only blocks in order may be gathered on the grid; reversed ones go through the
            // general assembly.
            EXPECT_EQ( quarn::internal::linear_solver_report( solver )
                           .normal_equations_on_grid,
                in_order );
            for ( index_t variable = 0; variable < N * N; variable++ )
            {
                ASSERT_NEAR( solver.variable( variable ),
                    reference.variable( variable ), 1e-10 );
            }
        }
    }

} // namespace
