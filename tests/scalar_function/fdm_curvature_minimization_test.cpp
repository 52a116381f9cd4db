/*
 * Tests the finite-difference solver that fits a scalar function on a ComputationGrid to the
 * values in a DataConstraintsManager, and its core class FDMCurvatureMinimizationImpl. Each test
 * builds a grid and data, constructs the solver from both, calls compute_scalar_function with an
 * attribute name, then reads node values or vertex attributes back from the grid. Affine data
 * serve as exact references, and a curved function checks convergence as the grid is refined. A
 * recording subclass of the core replaces the curvature and ghost rows to expose row numbering,
 * weights and enlarged-cell interpolation. A conjugate-gradient run capped at two iterations
 * checks how a failed solve is reported.
 */
#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception_message.hpp>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

#include <captured_log.hpp>
#include <random_value_points.hpp>

using quarn::ComputationGrid;
using quarn::CorvaneException;
using quarn::DataConstraintsManager;
using quarn::FDMCurvatureMinimization;
using quarn::index_t;
using quarn::local_index_t;
using quarn::Logger;
using quarn::Point;
using quarn::test::exception_message;

TEST( RegularizationWeight, FollowsTheEquationsPerPointRatio )
{
    // The cases pin both ends: a ratio up to 10 yields 1, zero equations included, and 1001 still
    // yields 0.04, the value at 1000. The formula 1 / (12 log10 1001 − 11) would differ from 0.04
    // by about 8e-6, beyond the 1e-12 tolerance.
    const struct
    {
        index_t equations;
        index_t points;
        double weight;
    } cases[] = {
        { 324, 1, 1. / ( 12. * std::log10( 324. ) - 11. ) },
        { 324, 5, 1. / ( 12. * std::log10( 64. ) - 11. ) }, // 64.8 truncated
        { 9, 1, 1. },
        { 10, 1, 1. },
        { 1000, 1, 0.04 },
        { 1001, 1, 0.04 },
        { 0, 3, 1. },
    };
    // Streaming the pair after the assertion names the failing case in the test output.
    for ( const auto& c : cases )
    {
        EXPECT_NEAR(
            quarn::internal::regularization_weight( c.equations, c.points ),
            c.weight, 1e-12 )
            << c.equations << " / " << c.points;
    }
    // Traced: log10 324 ≈ 2.5105, 12 × 2.5105 − 11 ≈ 19.126, and 1 / 19.126 ≈ 0.05228.
    EXPECT_NEAR(
        quarn::internal::regularization_weight( 324, 1 ), 0.05228, 1e-5 );
    // Five points give a ratio of 64: log10 64 ≈ 1.8062, 12 × 1.8062 − 11 ≈ 10.674, so the weight
    // is about 0.09368, larger than with one point.
    EXPECT_NEAR(
        quarn::internal::regularization_weight( 324, 5 ), 0.09368, 1e-5 );
}

// As the message prefixes show, the first case is caught by regularization_weight and the second
// by the constructor's count check.
TEST( FDMCurvatureMinimization, RefusesDataThatCannotDetermineTheFunction )
{
    ComputationGrid< 2 > grid { Point< 2 > {}, { 10, 10 }, { 1., 1. } };
    DataConstraintsManager< 2 > only_gradients;
    only_gradients.add_gradient_data(
        Point< 2 > { { 1., 1. } }, quarn::Vector< 2 > { { 1., 0. } }, 1. );
    EXPECT_EQ( exception_message(
                   [&] {
                       FDMCurvatureMinimization< 2 > { grid, only_gradients };
                   } ),
        "[regularization_weight] Should have at least one data point to be "
        "able to compute regularization weight." );

    // A single cell has four vertices and no interior vertex, so there are no curvature equations,
    // and three points cannot fix four unknown node values.
    ComputationGrid< 2 > single_cell { Point< 2 > {}, { 1, 1 }, { 1., 1. } };
    DataConstraintsManager< 2 > three_points;
    for ( int i = 0; i < 3; ++i )
    {
        three_points.add_data_point( Point< 2 > { { 0.25 * i, 0.5 } }, 1., 1. );
    }
    EXPECT_EQ(
        exception_message(
            [&] {
                FDMCurvatureMinimization< 2 > { single_cell, three_points };
            } ),
        "[FDMCurvatureMinimization::Initialization] There are not enough data "
        "and computation points, the scalar function computation cannot be "
        "achieved ( There are 0 equations from computation nodes, and 4 node "
        "on which a value is computed)." );
}

namespace
{
    // Both helpers have zero second derivatives, so every curvature row is met exactly by their
    // node values.
    double affine_2d( const Point< 2 >& p )
    {
        return 1. + 2. * p.value( 0 ) - 3. * p.value( 1 );
    }
    double affine_3d( const Point< 3 >& p )
    {
        return -0.5 + p.value( 0 ) + 0.25 * p.value( 1 ) - 2. * p.value( 2 );
    }

    // Forwards to the shared helper with the fixed 42, so each caller only chooses the box, the
    // count and the value function.
    template < index_t dimension, typename Function >
    void add_random_points( DataConstraintsManager< dimension >& data,
        const Point< dimension >& low, const Point< dimension >& high,
        index_t nb_points, Function&& function )
    {
        quarn::test::add_random_value_points(
            data, 42, nb_points, low, high, function );
    }
} // namespace

// Curvature vanishes on an affine function and the data fit it exactly,
// so the least-squares solution must be that function at every node.
TEST( FDMCurvatureMinimization, ReproducesAnAffineFunctionIn2D )
{
    // Origin (−1, 2), 12 cells of 0.5 and 8 of 0.25: the grid covers x from −1 to 5 and y from 2
    // to 4, exactly the box the points are drawn in.
    ComputationGrid< 2 > grid { Point< 2 > { { -1., 2. } }, { 12, 8 },
        { 0.5, 0.25 } };
    DataConstraintsManager< 2 > data;
    add_random_points< 2 >( data, Point< 2 > { { -1., 2. } },
        Point< 2 > { { 5., 4. } }, 30, affine_2d );
    // A point exactly on a grid vertex, shared by four cells.
    data.add_data_point( grid.grid_point( { 4, 4 } ),
        affine_2d( grid.grid_point( { 4, 4 } ) ), 1. );

    FDMCurvatureMinimization< 2 > solver { grid, data };
    // The name given here becomes the grid's node-value attribute, as the next two checks confirm.
    solver.compute_scalar_function( "affine" );

    ASSERT_TRUE( grid.node_values_are_set() );
    EXPECT_EQ( grid.node_values_attribute_name(), "affine" );
    // Each value node is mapped back to its vertex indices so the reference function can be
    // evaluated at its position.
    for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
    {
        const auto& vertex = grid.grid_vertex_indices_from_value_node( node );
        EXPECT_NEAR( grid.get_node_value( node ),
            affine_2d( grid.grid_point( vertex ) ), 1e-7 );
    }
}

TEST(
    FDMCurvatureMinimization, ReproducesAnAffineFunctionIn3DOnActiveCellsOnly )
{
    // Cells of 1 × 1 × 0.5 give an extent of 6 × 5 × 2.
    ComputationGrid< 3 > grid { Point< 3 > {}, { 6, 5, 4 }, { 1., 1., 0.5 } };
    // Drop a corner block; the vertices it alone used lose their value.
    ComputationGrid< 3 >::CellsSet corner;
    // Cells whose indices are all 0 or 1 form a 2 × 2 × 2 block at the origin corner, eight cells
    // in all.
    for ( index_t i = 0; i < 2; ++i )
    {
        for ( index_t j = 0; j < 2; ++j )
        {
            for ( index_t k = 0; k < 2; ++k )
            {
                corner.insert( { i, j, k } );
            }
        }
    }
    grid.set_inactive_cells( corner );
    DataConstraintsManager< 3 > data;
    // Drawing x from 2 keeps every point out of the dropped block, whose cells end at x = 2.
    add_random_points< 3 >( data, Point< 3 > { { 2., 0., 0. } },
        Point< 3 > { { 6., 5., 2. } }, 40, affine_3d );

    // An older attribute of the result's name, of another type, is replaced.
    grid.grid_vertex_attribute_manager()
        .find_or_create_attribute< quarn::VariableAttribute, int >(
            "result", 7 );
    FDMCurvatureMinimization< 3 > solver { grid, data };
    solver.compute_scalar_function( "result" );

    for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
    {
        const auto& vertex = grid.grid_vertex_indices_from_value_node( node );
        EXPECT_NEAR( grid.get_node_value( node ),
            affine_3d( grid.grid_point( vertex ) ), 1e-7 );
    }
    const auto values
        = grid.grid_vertex_attribute_manager().find_attribute< double >(
            "result" );
    // Vertex (0, 0, 0) touches only cell (0, 0, 0), which is inactive, so it is not a value node
    // and holds NaN.
    EXPECT_TRUE(
        std::isnan( values->value( grid.vertex_index( { 0, 0, 0 } ) ) ) );
}

TEST( FDMCurvatureMinimization, SkipsPointsOutsideTheGridOrItsActiveCells )
{
    ComputationGrid< 2 > grid { Point< 2 > {}, { 8, 8 }, { 1., 1. } };
    // The four top-right cells, covering 6 to 8 on both axes, become inactive.
    grid.set_inactive_cells( { { 7, 7 }, { 6, 7 }, { 7, 6 }, { 6, 6 } } );
    DataConstraintsManager< 2 > data;
    add_random_points< 2 >( data, Point< 2 > { { 0., 0. } },
        Point< 2 > { { 5., 5. } }, 20, affine_2d );
    // x = 20 lies beyond the grid's end at 8, so this point is skipped with a warning.
    data.add_data_point( Point< 2 > { { 20., 1. } }, 0., 1. );
    // (7.5, 7.5) is inside the grid but in inactive cell (7, 7), so it is skipped and logged only
    // at trace level.
    data.add_data_point( Point< 2 > { { 7.5, 7.5 } }, 0., 1. );

    // Capturing from trace upward is needed to see the second message, and the capture must exist
    // before the solver runs.
    quarn::test::CapturedLog log { Logger::Level::trace };
    FDMCurvatureMinimization< 2 > solver { grid, data };
    solver.compute_scalar_function( "f" );
    using Line = std::pair< Logger::Level, std::string >;
    EXPECT_THAT( log.lines,
        ::testing::Contains( Line { Logger::Level::warn,
            "[FDMCurvatureMinimization::Constraints] Constraint data point 20 "
            "1 is "
            "outside of the grid." } ) );
    EXPECT_THAT( log.lines,
        ::testing::Contains( Line { Logger::Level::trace,
            "[FDMCurvatureMinimization::Constraints] Constraint data point 7.5 "
            "7.5 is "
            "not in an active cell of the grid." } ) );
    // The skipped points do not disturb the fit of the others.
    EXPECT_NEAR( grid.get_node_value( 0 ), affine_2d( Point< 2 > {} ), 1e-7 );
}

TEST( FDMCurvatureMinimization, PreconditioningNeedsAnExistingAttribute )
{
    ComputationGrid< 2 > grid { Point< 2 > {}, { 4, 4 }, { 1., 1. } };
    DataConstraintsManager< 2 > data;
    add_random_points< 2 >(
        data, Point< 2 > {}, Point< 2 > { { 4., 4. } }, 10, affine_2d );
    FDMCurvatureMinimization< 2 > solver { grid, data };
    // The named vertex attribute must already exist, so an unknown name throws at once.
    EXPECT_THROW( solver.use_scalar_function_preconditioning( "missing" ),
        CorvaneException );

    solver.compute_scalar_function( "first" );
    // Starting from a previous result gives the same answer.
    solver.use_scalar_function_preconditioning( "first" );
    // Same solver and same data, only the starting values differ, so both results agree within
    // 1e-9.
    solver.compute_scalar_function( "second" );
    for ( index_t vertex = 0; vertex < grid.nb_grid_vertices(); ++vertex )
    {
        EXPECT_NEAR( grid.grid_vertex_attribute_manager()
                         .find_attribute< double >( "first" )
                         ->value( vertex ),
            grid.grid_vertex_attribute_manager()
                .find_attribute< double >( "second" )
                ->value( vertex ),
            1e-9 );
    }
}

TEST( FDMCurvatureMinimization,
    FailsWhenCurvatureNeighboursAreNoLongerValueNodes )
{
    ComputationGrid< 2 > grid { Point< 2 > {}, { 4, 4 }, { 1., 1. } };
    // With only computation nodes left, the border vertices reached by curvature stencils have no
    // value node.
    grid.remove_all_value_nodes_but_computation_nodes();
    DataConstraintsManager< 2 > data;
    data.add_data_point( Point< 2 > { { 2., 2. } }, 1., 1. );
    FDMCurvatureMinimization< 2 > solver { grid, data };
    // Looking up such a neighbour yields an empty optional, and the test expects
    // std::bad_optional_access to come out of the solve as it is.
    EXPECT_THROW(
        solver.compute_scalar_function( "f" ), std::bad_optional_access );
}

namespace
{
    // Records the calls of the core and writes curvature rows like the
    // regular solver, so that the order of the assembly can be checked.
    class RecordingSolver
        : public quarn::internal::FDMCurvatureMinimizationImpl< 2 >
    {
    public:
        using FDMCurvatureMinimizationImpl::FDMCurvatureMinimizationImpl;

        // Records the first free row and returns it unchanged, so no ghost rows are added.
        index_t add_ghost_nodes_contribution( index_t row ) override
        {
            ghost_row = row;
            return row;
        }
        // Keeps row, centre vertex and direction instead of writing coefficients, so the matrix
        // gets no curvature terms.
        void add_surrounding_nodes_contribution( index_t row,
            const VertexIndices& vertex, local_index_t direction ) override
        {
            curvature_rows.emplace_back( row, vertex, direction );
        }
        // Zero matches the override above, which adds no ghost rows.
        [[nodiscard]] index_t nb_ghost_node_equations() const override
        {
            return 0;
        }

        // Filled in call order, which the test checks.
        std::vector< std::tuple< index_t, VertexIndices, local_index_t > >
            curvature_rows;
        // Holds NO_ID until the ghost step runs, so a skipped call shows as a mismatch.
        index_t ghost_row { quarn::NO_ID };
    };
} // namespace

TEST( FDMCurvatureMinimizationImpl,
    WritesComputationRowsThenBorderRowsThenGhosts )
{
    // Two cells of 2 by 1 per axis: 9 vertices, of which only the centre (1, 1) is interior.
    ComputationGrid< 2 > grid { Point< 2 > {}, { 2, 2 }, { 2., 1. } };
    DataConstraintsManager< 2 > data;
    // On the centre vertex, where each of the four cells interpolates the
    // centre alone; five of them so that the 9 nodes may be determined.
    for ( int i = 0; i < 5; ++i )
    {
        // Five identical points on the centre vertex (2, 1), each with value 3.
        data.add_data_point( Point< 2 > { { 2., 1. } }, 3., 1. );
    }
    RecordingSolver solver { grid, data };
    // In 2D the four derivatives are the two axes and the two diagonals, so one computation node
    // gives 4 equations.
    EXPECT_EQ( solver.nb_derivatives(), 4 );
    EXPECT_EQ( solver.nb_computation_nodes(), 1 );
    // Cell lengths 2 and 1: 1/4 along x, 1 along y, 1/5 on both diagonals.
    EXPECT_DOUBLE_EQ( solver.derivative_contribution( 0 ), 0.25 );
    EXPECT_DOUBLE_EQ( solver.derivative_contribution( 1 ), 1. );
    // 1/5 is the inverse squared diagonal length, 2² + 1² = 5, just as 1/4 and 1 are for the axis
    // steps.
    EXPECT_DOUBLE_EQ( solver.derivative_contribution( 2 ), 0.2 );
    EXPECT_DOUBLE_EQ( solver.derivative_contribution( 3 ), 0.2 );
    // 4 equations for five points: ratio 0 < 10, so r = 1; cell size 2.
    EXPECT_DOUBLE_EQ( solver.node_weight(), std::sqrt( 2. ) );

    // Called before the solve, so every border value node is fixed to 5.
    solver.add_boundary_value_condition( 5. );
    solver.compute_scalar_function( "f" );
    // Four rows for the single computation node, one per direction, then four more from the border
    // step.
    ASSERT_EQ( solver.curvature_rows.size(), 8 );
    for ( local_index_t d = 0; d < 4; ++d )
    {
        const auto& [row, vertex, direction] = solver.curvature_rows[d];
        EXPECT_EQ( row, d );
        EXPECT_EQ( vertex, ( std::array< index_t, 2 > { 1, 1 } ) );
        EXPECT_EQ( direction, d );
    }
    // Row numbers continue without a gap after the computation rows.
    for ( index_t r = 4; r < 8; ++r )
    {
        EXPECT_EQ( std::get< 0 >( solver.curvature_rows[r] ), r );
    }
    // Ghost contributions start at row 8, the first row after the eight recorded rows.
    EXPECT_EQ( solver.ghost_row, 8 );
    // Border nodes were locked to 5; the centre is free and follows the data
    // (no curvature coefficient was written by the recorder).
    for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
    {
        const auto& vertex = grid.grid_vertex_indices_from_value_node( node );
        // The centre takes the value 3 of its five points because no curvature coefficient ties it
        // to anything else.
        const double expected
            = vertex == std::array< index_t, 2 > { 1, 1 } ? 3. : 5.;
        EXPECT_NEAR( grid.get_node_value( node ), expected, 1e-9 ) << node;
    }
}

TEST( FDMCurvatureMinimizationImpl, EnlargedCellCoordinatesAndShapeFunctions )
{
    ComputationGrid< 2 > grid { Point< 2 > {}, { 4, 4 }, { 1., 1. } };
    DataConstraintsManager< 2 > data;
    data.add_data_point( Point< 2 > { { 1., 1. } }, 3., 1. );
    RecordingSolver solver { grid, data };
    // 0.75 equals (2.5 − 1) / 2, a span of two unit cells starting one cell below vertex 2. Along
    // y the same reading gives (0.2 − 1) / 2 = −0.4, which is out of range, hence the clamp.
    const auto local = solver.enlarged_cell_local_coords(
        Point< 2 > { { 2.5, 0.2 } }, { 2, 2 } );
    EXPECT_DOUBLE_EQ( local.value( 0 ), 0.75 );
    EXPECT_DOUBLE_EQ( local.value( 1 ), 0. ); // clamped
    // At (0.3, 0.6) the bilinear weights are products such as 0.7 × 0.4 = 0.28 for k = 0 and 0.3 ×
    // 0.6 = 0.18 for k = 3, with 0.12 and 0.42 for the other two, summing to 1.
    double sum { 0 };
    for ( local_index_t k = 0; k < 4; ++k )
    {
        sum += solver.enlarged_shape_function_value(
            k, Point< 2 > { { 0.3, 0.6 } } );
    }
    EXPECT_DOUBLE_EQ( sum, 1. );
    EXPECT_DOUBLE_EQ(
        solver.enlarged_shape_function_value( 3, Point< 2 > { { 0.3, 0.6 } } ),
        0.18 );
    EXPECT_DOUBLE_EQ(
        solver.enlarged_shape_function_value( 0, Point< 2 > { { 0.3, 0.6 } } ),
        0.28 );
}

// A smooth, curved function is approached better on a finer grid (with
// few equations per point the regularisation weight is 1 and the curvature
// rows dominate, so the gain shows from moderate resolutions on).
TEST( FDMCurvatureMinimization, ErrorShrinksAsTheGridIsRefined )
{
    // x plus a sin 2πy term scaled by x, so the function bends along y and has nonzero curvature.
    const auto reference = []( const Point< 2 >& p )
    {
        return p.value( 0 )
            + 0.5 * std::sin( 2. * M_PI * p.value( 1 ) ) * p.value( 0 );
    };
    DataConstraintsManager< 2 > data;
    add_random_points< 2 >(
        data, Point< 2 > {}, Point< 2 > { { 1., 1. } }, 400, reference );
    std::vector< double > errors;
    // The same 400 points are fitted on grids of 16, 64 and 128 cells per side, each covering the
    // unit square.
    for ( const index_t nb_cells : { 16u, 64u, 128u } )
    {
        ComputationGrid< 2 > grid { Point< 2 > {}, { nb_cells, nb_cells },
            { 1. / nb_cells, 1. / nb_cells } };
        FDMCurvatureMinimization< 2 > solver { grid, data };
        solver.compute_scalar_function( "f" );
        double squared { 0. };
        for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
        {
            const auto point = grid.grid_point(
                grid.grid_vertex_indices_from_value_node( node ) );
            squared += std::pow(
                grid.get_node_value( node ) - reference( point ), 2 );
        }
        // Root mean square of the node errors, so grids with different node counts can be
        // compared.
        errors.push_back( std::sqrt( squared / grid.nb_value_nodes() ) );
    }
    EXPECT_LT( errors[1], errors[0] )
        << errors[0] << " " << errors[1] << " " << errors[2];
    EXPECT_LT( errors[2], errors[1] );
    EXPECT_LT( errors[2], 0.02 )
        << errors[0] << " " << errors[1] << " " << errors[2];
}

// A solve that stops short of its tolerance must not pass its last iterate
// off as the function: the call fails and the grid keeps what it had.
TEST( FDMCurvatureMinimization, AFailedSolveRaisesAndWritesNothing )
{
    // A 40 × 40 grid with only 30 points has far more unknowns than two iterations can settle.
    ComputationGrid< 2 > grid { Point< 2 > {}, { 40, 40 }, { 1., 1. } };
    DataConstraintsManager< 2 > data;
    add_random_points< 2 >(
        data, Point< 2 > {}, Point< 2 > { { 40., 40. } }, 30, affine_2d );
    // The using declaration exposes linear_solver to the test so its settings can be changed.
    struct StoppedEarly : RecordingSolver
    {
        using RecordingSolver::linear_solver;
        using RecordingSolver::RecordingSolver;
    } solver { grid, data };
    quarn::internal::LinearSolverSettings settings;
    settings.method = quarn::internal::LinearSolverMethod::conjugate_gradient;
    // Capping the solve at two iterations makes it stop before reaching its tolerance.
    settings.cg_max_iterations = 2;
    quarn::internal::set_linear_solver_settings(
        solver.linear_solver(), settings );
    // The residual value inside the message varies, so only its start and end are compared.
    const auto message = exception_message(
        [&] { solver.compute_scalar_function( "never" ); } );
    EXPECT_THAT( message,
        testing::StartsWith( "[FDMCurvatureMinimization::compute_scalar_"
                             "function] The linear solve failed (conjugate "
                             "gradients, 2 iterations, relative residual " ) );
    EXPECT_THAT( message, testing::EndsWith( "\"never\" is left unchanged" ) );
    // After the failure, neither the attribute nor any node values exist.
    EXPECT_FALSE(
        grid.grid_vertex_attribute_manager().attribute_exists( "never" ) );
    EXPECT_FALSE( grid.node_values_are_set() );
}
