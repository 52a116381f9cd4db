/*
 * Tests for CutGridScalarFunction, which reads values and gradients from a cut grid. It reads
 * vertex values from regular nodes and point values inside one duplicate of a cell. Vertex
 * gradients come from differences taken on one side of the cut. Cell gradients interpolate vertex
 * gradients, and evaluate picks the side of each point. The function is built once and the tests
 * then change the grid's values and cuts, so each result reflects the grid at the time of the
 * call. stepped_grid and ScriptedCutGrid supply known values and scripted cuts, ghosts and
 * inactive cells.
 */
#include <quarn/numerics/scalar_function/cut_grid_scalar_function.hpp>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <quarn/numerics/scalar_function/cut_grid_fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/scalar_function_evaluation.hpp>

#include "planar_fault_cut_grid.hpp"
#include "scripted_cut_grid.hpp"
#include "vertical_fault_grid.hpp"

using quarn::ComputationGrid;
using quarn::CorvaneException;
using quarn::CutGridFDMCurvatureMinimization;
using quarn::CutGridScalarFunction;
using quarn::DataConstraintsManager;
using quarn::index_t;
using quarn::local_index_t;
using quarn::PlanarFault;
using quarn::PlanarFaultCutGrid;
using quarn::Point;
using quarn::Vector;
using quarn::test::ScriptedCutGrid;

namespace
{
    // f = x + 2y on side 0 and 10 + x + 2y on side 1 of the line x = 1.3,
    // ghosts continuing the function of the side they stand for.
    double stepped( const Point< 2 >& point, index_t side )
    {
        // For example, (1.6, 2.3) on side 1 gives 10 + 1.6 + 4.6 = 16.2, and on side 0 gives 6.2.
        return 10. * side + point.value( 0 ) + 2. * point.value( 1 );
    }

    PlanarFaultCutGrid< 2 > stepped_grid()
    {
        auto grid = quarn::test::vertical_fault_grid();
        // The qualified base-class call counts only the regular nodes. The unqualified calls also
        // count the ghosts, which are numbered after them.
        const auto nb_regular = grid.ComputationGrid< 2 >::nb_value_nodes();
        for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
        {
            // A regular node takes the function of the side its vertex lies on. A ghost at the
            // same vertex takes the other side's function, so every duplicate of a cut cell holds
            // one affine function.
            if ( node < nb_regular )
            {
                const auto point = grid.grid_point(
                    grid.grid_vertex_indices_from_value_node( node ) );
                grid.set_node_value(
                    node, stepped( point, grid.side( point ) ) );
            }
            else
            {
                const auto point = grid.grid_point(
                    grid.grid_vertex_indices_from_ghost_node( node ) );
                grid.set_node_value(
                    node, stepped( point, 1 - grid.side( point ) ) );
            }
        }
        return grid;
    }

    void expect_vector_near( const std::optional< Vector< 2 > >& actual,
        const Vector< 2 >& expected )
    {
        // A fatal assertion here leaves only this helper, which keeps the value() calls below from
        // dereferencing an empty optional.
        ASSERT_TRUE( actual.has_value() );
        EXPECT_NEAR( actual->value( 0 ), expected.value( 0 ), 1e-12 );
        EXPECT_NEAR( actual->value( 1 ), expected.value( 1 ), 1e-12 );
    }
} // namespace

TEST( CutGridScalarFunction, VertexValuesComeFromRegularNodesOnly )
{
    ScriptedCutGrid< 2 > grid { { 4, 4 } };
    // Cell (0, 0) is the only cell touching vertex (0, 0), so inactivating it removes that
    // vertex's regular node.
    grid.set_inactive_cells( { { 0, 0 } } );
    ASSERT_FALSE( grid.value_node_from_grid_vertex_indices( { 0, 0 } ) );
    // A ghost stands at (0, 0), which has no regular node any more.
    grid.set_nb_ghost_nodes( 1 );
    // Declares one scripted ghost whose grid vertex is (0, 0).
    grid.ghosts.push_back( { { 0, 0 }, {} } );
    const CutGridScalarFunction< 2 > function { grid };
    // No regular value has been set yet, so the read fails instead of returning a number.
    EXPECT_THROW( std::ignore = function.value( { 2, 2 } ), CorvaneException );

    grid.set_node_value( grid.ghost_id( 0 ), 5. );
    grid.set_node_value(
        *grid.value_node_from_grid_vertex_indices( { 2, 2 } ), 3. );
    // The ghost's 5 is never returned for a vertex: with no regular node there, the answer is
    // empty.
    EXPECT_EQ( function.value( { 0, 0 } ), std::nullopt );
    EXPECT_EQ( function.value( { 2, 2 } ), 3. );
}

TEST( CutGridScalarFunction, PointValuesStayInTheirDuplicate )
{
    const auto grid = stepped_grid();
    const CutGridScalarFunction< 2 > function { grid };
    // (1.6, 2.3) lies in cut cell (1, 2), on side 1 of x = 1.3.
    const Point< 2 > inside { { 1.6, 2.3 } };
    // Both sides of a cut cell, each the function of its side, also at a
    // point outside the cell.
    EXPECT_NEAR(
        *function.value( inside, { 1, 2 }, 0 ), stepped( inside, 0 ), 1e-12 );
    EXPECT_NEAR(
        *function.value( inside, { 1, 2 }, 1 ), stepped( inside, 1 ), 1e-12 );
    // (3.5, 0.2) lies outside cell (1, 2), yet duplicate 0 still gives x + 2y there, since its
    // corners hold an affine function.
    const Point< 2 > beyond { { 3.5, 0.2 } };
    EXPECT_NEAR(
        *function.value( beyond, { 1, 2 }, 0 ), stepped( beyond, 0 ), 1e-12 );
    // At corner i, the value of that corner's node in the duplicate.
    for ( local_index_t corner = 0; corner < 4; ++corner )
    {
        // The corner's point value must equal, exactly, the node that the duplicate maps to that
        // corner, whether that node is regular or a ghost.
        const auto vertex = grid.cell_vertex_indices( { 1, 2 }, corner );
        for ( index_t duplicate = 0; duplicate < 2; ++duplicate )
        {
            EXPECT_EQ( function.value(
                           grid.grid_point( vertex ), { 1, 2 }, duplicate ),
                grid.get_node_value(
                    *grid.value_node_from_cell_duplicate_vertex(
                        { 1, 2 }, corner, duplicate ) ) );
        }
    }
    // An uncut cell has no duplicate 1.
    EXPECT_EQ( function.value( inside, { 2, 2 }, 1 ), std::nullopt );
    EXPECT_EQ( function.gradient_value( inside, { 2, 2 }, 1 ), std::nullopt );
}

// Values and gradients inside a scripted cell need an active duplicate with every corner present.
// The exception is that the gradient of an inactive duplicate is still computed.
TEST( CutGridScalarFunction, PointResultsNeedAnActiveCellAndFullCorners )
{
    ScriptedCutGrid< 2 > grid { { 4, 4 } };
    for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
    {
        const auto point = grid.grid_point(
            grid.grid_vertex_indices_from_value_node( node ) );
        // f = 3x - y, so every gradient that is computed here is (3, -1).
        grid.set_node_value( node, 3. * point.value( 0 ) - point.value( 1 ) );
    }
    // Cell (2, 2): duplicate 0 inactive with all its corners, duplicate 1
    // active with an empty corner.
    ScriptedCutGrid< 2 >::Cut cut;
    cut.duplicates.push_back( grid.regular_duplicate( { 2, 2 } ) );
    cut.duplicates.push_back( grid.regular_duplicate( { 2, 2 } ) );
    cut.duplicates[0].active = false;
    cut.duplicates[1].corners[2].reset();
    grid.cuts[{ 2, 2 }] = cut;
    const CutGridScalarFunction< 2 > function { grid };
    const Point< 2 > point { { 2.25, 2.5 } };

    EXPECT_EQ( function.value( point, { 2, 2 }, 0 ), std::nullopt );
    // The gradient does not ask whether the duplicate is active.
    expect_vector_near( function.gradient_value( point, { 2, 2 }, 0 ),
        Vector< 2 > { { 3., -1. } } );
    EXPECT_EQ( function.value( point, { 2, 2 }, 1 ), std::nullopt );
    EXPECT_EQ( function.gradient_value( point, { 2, 2 }, 1 ), std::nullopt );

    // The point (2.25, 2.5) lies outside cell (0, 3); the results are empty because the cell is
    // inactive, not because of where the point is.
    grid.set_inactive_cells( { { 0, 3 } } );
    EXPECT_EQ( function.value( point, { 0, 3 }, 0 ), std::nullopt );
    EXPECT_EQ( function.gradient_value( point, { 0, 3 }, 0 ), std::nullopt );
    EXPECT_EQ( function.gradient_value( point, { 0, 3 } ), std::nullopt );
}

// Within a side each vertex sees x + 2y, so every gradient is (1, 2), including the gradients at
// (1, 2) and (2, 2), which border the fault.
TEST( CutGridScalarFunction, VertexGradientsDoNotCrossTheCut )
{
    const auto grid = stepped_grid();
    const CutGridScalarFunction< 2 > function { grid };
    const Vector< 2 > gradient { { 1., 2. } };
    // On both sides of the cut, next to it, and away from it.
    for ( const std::array< index_t, 2 > vertex :
        { std::array< index_t, 2 > { 1, 2 }, std::array< index_t, 2 > { 2, 2 },
            std::array< index_t, 2 > { 3, 1 },
            std::array< index_t, 2 > { 1, 1 } } )
    {
        expect_vector_near( function.gradient_value( vertex ), gradient );
    }
    // Not a computation node.
    EXPECT_EQ( function.gradient_value( { 0, 2 } ), std::nullopt );
    // (4, 4) is the far corner vertex of the 4 by 4 cell grid.
    EXPECT_EQ( function.gradient_value( { 4, 4 } ), std::nullopt );

    // A computation node whose neighbour the grid cannot give.
    ScriptedCutGrid< 2 > scripted { { 4, 4 } };
    for ( index_t node = 0; node < scripted.nb_value_nodes(); ++node )
    {
        scripted.set_node_value( node, 1. );
    }
    ScriptedCutGrid< 2 >::Cut cut;
    cut.duplicates.push_back( scripted.regular_duplicate( { 2, 2 } ) );
    // Corner 1 of cell (2, 2) is vertex (3, 2), the +x neighbour that the vertex gradient at (2,
    // 2) needs. It surfaces as std::bad_optional_access, not as an empty result.
    cut.duplicates[0].corners[1].reset();
    scripted.cuts[{ 2, 2 }] = cut;
    const CutGridScalarFunction< 2 > scripted_function { scripted };
    EXPECT_THROW( std::ignore = scripted_function.gradient_value( { 2, 2 } ),
        std::bad_optional_access );
}

// With unit cells, the central differences of x² give 2 at x = 1 and 4 at x = 2.
TEST( CutGridScalarFunction, CellGradientsInterpolateVertexGradients )
{
    // A quadratic: central differences are exact at vertices, and the
    // interpolation of vertex gradients differs from the cell's own.
    ScriptedCutGrid< 2 > grid { { 4, 4 } };
    const auto quadratic = []( const Point< 2 >& p )
    { return p.value( 0 ) * p.value( 0 ) + p.value( 1 ); };
    for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
    {
        grid.set_node_value( node,
            quadratic( grid.grid_point(
                grid.grid_vertex_indices_from_value_node( node ) ) ) );
    }
    const CutGridScalarFunction< 2 > function { grid };
    const Point< 2 > point { { 1.25, 2.5 } };
    // The cell gradient interpolates the vertex gradients: at x = 1.25 it is 2 + 0.25 · (4 - 2) =
    // 2.5.
    expect_vector_near( function.gradient_value( point, { 1, 2 } ),
        Vector< 2 > { { 2.5, 1. } } );
    // The duplicate gradient is the slope of the cell's own interpolant along x: (2² - 1²) / 1 =
    // 3.
    expect_vector_near( function.gradient_value( point, { 1, 2 }, 0 ),
        Vector< 2 > { { 3., 1. } } );
    // A border cell: one corner has no vertex gradient.
    const Point< 2 > near_border { { 0.5, 1.5 } };
    // Here the cell gradient must equal the duplicate-0 gradient of the same point.
    EXPECT_EQ( function.gradient_value( near_border, { 0, 1 } ),
        function.gradient_value( near_border, { 0, 1 }, 0 ) );
    // A cut cell has no such gradient.
    ScriptedCutGrid< 2 >::Cut cut;
    // Adding a cut after the function is built changes its answer, so the cut status is read at
    // each call.
    cut.duplicates.push_back( grid.regular_duplicate( { 1, 2 } ) );
    grid.cuts[{ 1, 2 }] = cut;
    EXPECT_EQ( function.gradient_value( point, { 1, 2 } ), std::nullopt );
    EXPECT_TRUE( function.gradient_value( point, { 1, 2 }, 0 ).has_value() );
}

// The fault passes through x = -10, outside the grid, which starts at x = 1.
TEST( CutGridScalarFunction, AllGradientsAgreeOnAnAffineFunction )
{
    // No cut; unequal cell lengths so that each axis is scaled on its own.
    PlanarFaultCutGrid< 3 > grid { Point< 3 > { { 1., -1., 0. } }, { 4, 4, 4 },
        { 0.5, 1., 2. },
        PlanarFault< 3 > {
            Point< 3 > { { -10., 0., 0. } }, Vector< 3 > { { 1., 0., 0. } } } };
    // The spacings 0.5, 1 and 2 would expose any axis whose difference is not divided by its own
    // cell length.
    const Vector< 3 > gradient { { 2., -0.5, 0.25 } };
    for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
    {
        const auto point = grid.grid_point(
            grid.grid_vertex_indices_from_value_node( node ) );
        // The value is 1 + g · p, so every route must return g exactly, to within 1e-12.
        grid.set_node_value( node, 1. + gradient.dot( Vector< 3 > { point } ) );
    }
    const CutGridScalarFunction< 3 > function { grid };
    // Vertex (2, 1, 3) is corner 0 of cell (2, 1, 3) and the far corner of cell (1, 0, 2), so both
    // cells evaluate at a shared corner.
    const std::array< index_t, 3 > vertex { 2, 1, 3 };
    const auto at_vertex = grid.grid_point( vertex );
    for ( const auto& result : { function.gradient_value( vertex ),
              function.gradient_value( at_vertex, { 2, 1, 3 }, 0 ),
              function.gradient_value( at_vertex, { 1, 0, 2 }, 0 ),
              function.gradient_value( at_vertex, { 2, 1, 3 } ),
              function.gradient_value( at_vertex, { 1, 1, 2 } ) } )
    {
        ASSERT_TRUE( result.has_value() );
        for ( local_index_t axis = 0; axis < 3; ++axis )
        {
            EXPECT_NEAR( result->value( axis ), gradient.value( axis ), 1e-12 );
        }
    }
}

// The cut-grid solver's result read back on both sides of an oblique
// fault: a layered function shifted by 0.3 across it.
TEST( CutGridScalarFunction, ReadsTheCutGridSolverResultOnBothSides )
{
    // The fault passes through (0.47, 0.5). The 20 cells of 0.05 cover the unit square, where the
    // data points are drawn.
    const PlanarFault< 2 > fault { Point< 2 > { { 0.47, 0.5 } },
        Vector< 2 > { { 1., -0.4 } } };
    PlanarFaultCutGrid< 2 > grid { Point< 2 > {}, { 20, 20 }, { 0.05, 0.05 },
        fault };
    const auto layer = []( const Point< 2 >& p, index_t side )
    { return p.value( 1 ) + 0.3 * side; };
    DataConstraintsManager< 2 > data;
    // The fixed seed makes both the data points and the probe points the same on every run.
    std::mt19937 generator { 3 };
    std::uniform_real_distribution< double > unit { 0., 1. };
    for ( int i = 0; i < 300; ++i )
    {
        const Point< 2 > point { { unit( generator ), unit( generator ) } };
        data.add_data_point( point, layer( point, grid.side( point ) ), 1. );
    }
    // The solver writes its result into grid, which the function below then reads.
    CutGridFDMCurvatureMinimization< 2 > { grid, data }.compute_scalar_function(
        "layer" );

    const CutGridScalarFunction< 2 > function { grid };
    index_t nb_checked { 0 };
    for ( int i = 0; i < 200; ++i )
    {
        const Point< 2 > point { { unit( generator ), unit( generator ) } };
        // The first cell listed for the point is the one that is probed.
        const auto cell = grid.cells( point ).front();
        if ( !grid.is_cell_cut( cell ) )
        {
            continue;
        }
        ++nb_checked;
        for ( index_t side = 0; side < 2; ++side )
        {
            EXPECT_NEAR( *function.value( point, cell, side ),
                layer( point, side ), 1e-6 );
            const auto gradient = function.gradient_value( point, cell, side );
            EXPECT_NEAR( gradient->value( 0 ), 0., 1e-5 );
            EXPECT_NEAR( gradient->value( 1 ), 1., 1e-5 );
        }
        EXPECT_EQ( function.gradient_value( point, cell ), std::nullopt );
    }
    // Guards against the loop passing with almost no probe landing in a cut cell.
    EXPECT_GT( nb_checked, 5 );
}

TEST( CutGridScalarFunction, EvaluatePicksTheSideOfEachPoint )
{
    const auto grid = stepped_grid();
    // Across the fault at x = 1.3, in cut and uncut cells, and one point
    // outside the grid.
    const std::vector< Point< 2 > > points { Point< 2 > { { 1.2, 2.3 } },
        Point< 2 > { { 1.4, 2.3 } }, Point< 2 > { { 0.5, 0.5 } },
        Point< 2 > { { 3.5, 3.1 } }, Point< 2 > { { 1.31, 0.02 } },
        Point< 2 > { { -1., 0.5 } } };
    // The last point lies outside the grid, so the loop below stops one short of it.
    const auto samples = quarn::evaluate< 2 >( grid, points );
    for ( std::size_t index = 0; index + 1 < points.size(); ++index )
    {
        const auto& point = points[index];
        EXPECT_NEAR(
            samples.values[index], stepped( point, grid.side( point ) ), 1e-12 )
            << point.string();
        EXPECT_NEAR( samples.gradients[index].value( 0 ), 1., 1e-12 );
        EXPECT_NEAR( samples.gradients[index].value( 1 ), 2., 1e-12 );
    }
    // A point outside the grid gets NaN for its value and for its gradient rather than an error.
    EXPECT_TRUE( std::isnan( samples.values.back() ) );
    EXPECT_TRUE( std::isnan( samples.gradients.back().value( 1 ) ) );
}
