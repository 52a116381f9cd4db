/*
 * Tests for CutGrid, which adds ghost nodes, numbered after the regular nodes of a
 * ComputationGrid, and splits each cut cell into duplicates. The tests cover how ghost values are
 * stored and bounded, and how the regular values fall back on the default attribute. They cover
 * the stencils and derivative lists of ghosts, and the isovalue tests on duplicates and cells.
 * PlanarFaultCutGrid is covered for which cells a fault cuts, which corners each duplicate gets,
 * inactive cells and moves. vertical_fault_grid gives a 4 by 4 grid cut along cell column 1, with
 * ghost_at and regular_at naming node ids by vertex, and ScriptedCutGrid scripts cuts and records
 * corner reads.
 */
#include <quarn/numerics/scalar_function/cut_grid.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception_message.hpp>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>

#include <captured_log.hpp>

#include "planar_fault_cut_grid.hpp"
#include "scripted_cut_grid.hpp"
#include "vertical_fault_grid.hpp"

using quarn::ComputationGrid;
using quarn::CorvaneException;
using quarn::CutGrid;
using quarn::index_t;
using quarn::local_index_t;
using quarn::Logger;
using quarn::PlanarFault;
using quarn::PlanarFaultCutGrid;
using quarn::Point;
using quarn::Vector;
// The shared cut-grid fixtures and exception_message.
using namespace quarn::test;

namespace
{

    // The regular nodes of the vertical fault grid.
    constexpr index_t R = 25;
} // namespace

// A 2 by 2 cell grid has 3 × 3 = 9 vertices, so the ghost ids start at 9.
TEST( CutGrid, NumbersGhostNodesAfterTheRegularOnes )
{
    ScriptedCutGrid< 2 > grid { { 2, 2 } };
    // nb_value_nodes answers with the ghosts even through a base reference, while a qualified base
    // call (below) does not.
    const ComputationGrid< 2 >& as_computation_grid = grid;
    EXPECT_EQ( as_computation_grid.nb_value_nodes(), 9 );

    grid.set_nb_ghost_nodes( 3 );
    EXPECT_EQ( as_computation_grid.nb_value_nodes(), 12 );
    // A newly made ghost slot reads 0.
    EXPECT_EQ( grid.get_node_value( 11 ), 0. );

    grid.set_node_value( 9, 4. );
    grid.set_node_value( 10, 5. );
    // Ghost values live apart from the node-value attribute.
    EXPECT_FALSE( grid.node_values_are_set() );
    // Shrinking to 1 ghost and growing back keeps ghost 9 at 4 but resets ghost 10 to 0.
    grid.set_nb_ghost_nodes( 1 );
    EXPECT_EQ( grid.nb_value_nodes(), 10 );
    grid.set_nb_ghost_nodes( 3 );
    EXPECT_EQ( grid.get_node_value( 9 ), 4. );
    EXPECT_EQ( grid.get_node_value( 10 ), 0. );
    EXPECT_EQ( grid.get_node_value( 11 ), 0. );

    // Inactivating cells renumbers the regular nodes and so the ghost ids.
    grid.set_inactive_cells( { { 1, 1 } } );
    // With no regular node left, the first ghost moves to id 0 and keeps its value 4.
    EXPECT_EQ( grid.ComputationGrid< 2 >::nb_value_nodes(), 0 );
    EXPECT_EQ( grid.nb_value_nodes(), 3 );
    EXPECT_EQ( grid.get_node_value( 0 ), 4. );
}

// With 9 regular nodes and 2 ghosts, only ids 9 and 10 are valid. The messages give the ghost
// index, so id 11 shows as 2 and id 13 as 4.
TEST( CutGrid, RefusesGhostIdsBeyondTheGhostCount )
{
    ScriptedCutGrid< 2 > grid { { 2, 2 } };
    grid.set_nb_ghost_nodes( 2 );
    grid.set_node_value( 10, 7. );
    EXPECT_EQ( exception_message( [&] { grid.set_node_value( 11, 1. ); } ),
        "[CutGrid::set_additional_node_value] Current number of additional "
        "value nodes is 2, cannot set value on additional node with id 2" );
    EXPECT_EQ(
        exception_message( [&] { std::ignore = grid.get_node_value( 13 ); } ),
        "[CutGrid::get_additional_node_value] Current number of additional "
        "value nodes is 2, cannot read value of additional node with id 4" );
    // The failed calls change neither the node count nor the stored ghost value.
    EXPECT_EQ( grid.nb_value_nodes(), 11 );
    EXPECT_EQ( grid.get_node_value( 10 ), 7. );
}

TEST( CutGrid, RegularNodeValuesGoToTheDefaultAttributeOnFirstUse )
{
    ScriptedCutGrid< 2 > grid { { 2, 2 } };
    grid.set_nb_ghost_nodes( 1 );
    // Reading a regular node before any value is set throws, even though ghost slots exist.
    EXPECT_EQ(
        exception_message( [&] { std::ignore = grid.get_node_value( 0 ); } ),
        "[ComputationGrid::get_node_value] No node value has been set or "
        "computed on the computation grid." );

    // Collects the lines logged at info level from here on.
    quarn::test::CapturedLog log { Logger::Level::info };
    // Only the first write logs, because it creates the default attribute that the second write
    // reuses.
    grid.set_node_value( 4, 2.5 );
    grid.set_node_value( 3, 1.5 );
    ASSERT_EQ( log.lines.size(), 1 );
    EXPECT_EQ( log.lines[0].first, Logger::Level::info );
    EXPECT_EQ( log.lines[0].second,
        "[ComputationGrid::set_node_value] No name was given for node value "
        "attribute, default name will be used." );
    EXPECT_EQ( grid.node_values_attribute_name(), "quarn_computed_node_value" );
    EXPECT_EQ( grid.get_node_value( 4 ), 2.5 );
    // A regular node never written reads NaN, while an unwritten ghost reads 0.
    EXPECT_TRUE( std::isnan( grid.get_node_value( 0 ) ) );
    EXPECT_EQ( grid.get_node_value( 9 ), 0. );
}

// value_node_surrounding_ghost_node_id steps one grid vertex along the direction. Distance 0 goes
// back, 1 stays and 2 goes forward, always within the duplicate that holds the ghost.
TEST( CutGrid, GhostStencilStaysInTheDuplicateHoldingTheGhost )
{
    const auto grid = vertical_fault_grid();
    ASSERT_EQ( grid.ComputationGrid< 2 >::nb_value_nodes(), R );
    // The cut cells of column 1 touch the vertices x = 1 and x = 2, for y = 0 to 4, giving 10
    // ghosts.
    ASSERT_EQ( grid.nb_value_nodes(), R + 10 );
    const std::array< int, 2 > along_x { 1, 0 };
    const std::array< int, 2 > along_y { 0, 1 };
    const std::array< int, 2 > diagonal { 1, -1 };
    const struct
    {
        index_t ghost;
        std::array< int, 2 > direction;
        local_index_t distance;
        std::optional< index_t > expected;
    } cases[] = {
        // Ghost of (1, 2) on side 1: along the fault, the neighbouring
        // ghosts of the cut cells before it along x; across it, the regular
        // node of side 1, nothing behind.
        { ghost_at( 1, 2 ), along_y, 0, ghost_at( 1, 1 ) },
        { ghost_at( 1, 2 ), along_y, 1, ghost_at( 1, 2 ) },
        { ghost_at( 1, 2 ), along_y, 2, ghost_at( 1, 3 ) },
        { ghost_at( 1, 2 ), along_x, 2, regular_at( 2, 2 ) },
        { ghost_at( 1, 2 ), along_x, 0, std::nullopt },
        // Ghost of (2, 2) on side 0: the mirror image. Along y the cell
        // between it and its neighbour is (2, y), which is not cut.
        { ghost_at( 2, 2 ), along_x, 0, regular_at( 1, 2 ) },
        { ghost_at( 2, 2 ), along_x, 2, std::nullopt },
        { ghost_at( 2, 2 ), along_y, 0, std::nullopt },
        // (1, -1) from (2, 2): backwards to (1, 3) through cut cell (1, 2).
        { ghost_at( 2, 2 ), diagonal, 0, regular_at( 1, 3 ) },
        { ghost_at( 2, 2 ), diagonal, 2, std::nullopt },
        // Steps leaving the grid, below and above.
        { ghost_at( 1, 0 ), along_y, 0, std::nullopt },
        { ghost_at( 1, 4 ), along_y, 2, std::nullopt },
        { ghost_at( 1, 4 ), along_y, 0, ghost_at( 1, 3 ) },
        // Distance 1 answers the id itself, ghost or not.
        { 3, along_x, 1, 3 },
    };
    // The streamed message names the failing case, since the table has no labels.
    for ( const auto& c : cases )
    {
        EXPECT_EQ( grid.value_node_surrounding_ghost_node_id(
                       c.ghost, c.direction, c.distance ),
            c.expected )
            << "ghost " << c.ghost << " direction (" << c.direction[0] << ", "
            << c.direction[1] << ") distance " << int { c.distance };
    }
}

TEST( CutGrid, GhostDerivativesFollowTheFaultAndStopAtTheBorder )
{
    const auto grid = vertical_fault_grid();
    // Only the ghosts at x = 1 have cut cells on both sides along y (see
    // the stencil above); those on the lower and upper border lack one.
    CutGrid< 2 >::GhostNodesDerivatives expected;
    // The ghosts at (1, 1) to (1, 3) are the only ones listed, each with direction index 1 alone.
    for ( index_t y = 1; y < 4; ++y )
    {
        expected[ghost_at( 1, y )] = { 1 };
    }
    EXPECT_EQ( grid.ghost_nodes_derivatives(), expected );
}

// On an oblique fault every listed direction has both stencil neighbours,
// every other one misses one, and border ghosts never step outwards.
TEST( CutGrid, GhostDerivativesOfAnObliqueFaultIn3D )
{
    // The 6 by 5 by 4 grid with an oblique fault gives ghosts both inside the grid and on its
    // border.
    const PlanarFaultCutGrid< 3 > grid { Point< 3 > {}, { 6, 5, 4 },
        { 1., 1., 1. },
        PlanarFault< 3 > { Point< 3 > { { 3.1, 2.4, 2. } },
            Vector< 3 > { { 1., 0.6, -0.3 } } } };
    const auto first_ghost = grid.ComputationGrid< 3 >::nb_value_nodes();
    ASSERT_GT( grid.nb_value_nodes(), first_ghost );
    const auto& derivatives = grid.ghost_nodes_derivatives();
    EXPECT_FALSE( derivatives.empty() );
    index_t nb_ghosts_on_border { 0 };
    for ( index_t ghost = first_ghost; ghost < grid.nb_value_nodes(); ++ghost )
    {
        const auto found = derivatives.find( ghost );
        std::vector< index_t > listed;
        if ( found != derivatives.end() )
        {
            listed = found->second;
            EXPECT_FALSE( listed.empty() );
            EXPECT_TRUE( std::is_sorted( listed.begin(), listed.end() ) );
        }
        const auto vertex = grid.grid_vertex_indices_from_ghost_node( ghost );
        const bool on_border = grid.is_vertex_on_border( vertex );
        nb_ghosts_on_border += on_border ? 1 : 0;
        // derivative_direction<3> is checked at each of the indices 0 to 12.
        for ( local_index_t j = 0; j < 13; ++j )
        {
            const auto& direction
                = quarn::internal::derivative_direction< 3 >( j );
            // A direction is complete only when the ghost has a neighbour both behind it and ahead
            // of it in its duplicate.
            const bool complete = grid.value_node_surrounding_ghost_node_id(
                                      ghost, direction, 0 )
                && grid.value_node_surrounding_ghost_node_id(
                    ghost, direction, 2 );
            const bool is_listed
                = std::find( listed.begin(), listed.end(), j ) != listed.end();
            EXPECT_EQ( is_listed, complete ) << ghost << " " << int { j };
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                // A vertex at index 0, or at the cell count, along an axis lies on that face of
                // the grid.
                const auto at_end = vertex[axis] == 0
                    || vertex[axis] == grid.nb_cells_in_direction( axis );
                if ( at_end && direction[axis] != 0 )
                {
                    EXPECT_FALSE( is_listed ) << ghost << " " << int { j };
                }
            }
        }
    }
    // Guards that the border check above has run on at least one ghost.
    EXPECT_GT( nb_ghosts_on_border, 0 );
}

// A fault outside the grid cuts no cell: 4 × 4 = 16 regular nodes, no ghosts and no derivative
// lists.
TEST( CutGrid, GridWithoutGhostsHasNoGhostDerivatives )
{
    // The fault line lies outside the grid: nothing is cut.
    const PlanarFaultCutGrid< 2 > grid { Point< 2 > {}, { 3, 3 }, { 1., 1. },
        PlanarFault< 2 > {
            Point< 2 > { { 10., 0. } }, Vector< 2 > { { 1., 0.2 } } } };
    EXPECT_EQ( grid.nb_value_nodes(), 16 );
    EXPECT_TRUE( grid.ghost_nodes_derivatives().empty() );
}

namespace
{
    // A single active cell whose duplicate 0 has scripted corners; nodes
    // 0 to 3 are the regular nodes of the corners.
    struct IsovalueCase
    {
        // An empty optional leaves that corner without a node; a NaN gives the corner a node whose
        // value is NaN.
        std::array< std::optional< double >, 4 > corner_values;
        double isovalue;
        bool expected;
        // The number of corner lookups that ScriptedCutGrid records, which shows where the reading
        // stops.
        std::size_t nb_corners_read;
    };
} // namespace

TEST( CutGrid, IsovalueTestReadsTheDuplicateCornersInOrder )
{
    // In order, the cases expect: a stop once values on both sides are seen (1 then -1), a stop
    // before an empty corner is reached, all four read when all are above, a false at an empty
    // first corner, a true at a value equal to the isovalue, NaN values skipped until 2 and then 1
    // straddle 1.5, and all-NaN corners being false.
    const IsovalueCase cases[] = {
        { { 1., -1., 5., 7. }, 0., true, 2 },
        { { 1., -1., std::nullopt, 7. }, 0., true, 2 },
        { { 1., 2., 3., 4. }, 0., false, 4 },
        { { std::nullopt, -1., 5., 7. }, 0., false, 1 },
        { { 0., 1., 2., 3. }, 0., true, 1 },
        { { NAN, 2., NAN, 1. }, 1.5, true, 4 },
        { { NAN, NAN, NAN, NAN }, 0., false, 4 },
    };
    for ( const auto& c : cases )
    {
        // A fresh 1 by 1 grid per case keeps the values from earlier cases out.
        ScriptedCutGrid< 2 > grid { { 1, 1 } };
        ScriptedCutGrid< 2 >::Cut cut;
        // Corners left unset in this default duplicate stay without a node.
        cut.duplicates.emplace_back();
        for ( local_index_t k = 0; k < 4; ++k )
        {
            if ( c.corner_values[k] )
            {
                cut.duplicates[0].corners[k] = k;
                grid.set_node_value( k, *c.corner_values[k] );
            }
        }
        grid.cuts[{ 0, 0 }] = cut;
        // Clears the record so that the count covers only the duplicate test below.
        grid.asked_corners.clear();
        EXPECT_EQ( grid.isovalue_goes_through_cell_duplicate(
                       { 0, 0 }, 0, c.isovalue ),
            c.expected )
            << testing::PrintToString( c.corner_values );
        EXPECT_EQ( grid.asked_corners.size(), c.nb_corners_read )
            << testing::PrintToString( c.corner_values );
        // The cell-level test agrees with its only duplicate.
        EXPECT_EQ( grid.isovalue_goes_through_cell( { 0, 0 }, c.isovalue ),
            c.expected );
    }
}

TEST( CutGrid, IsovalueTestOfACellVisitsItsActiveDuplicates )
{
    ScriptedCutGrid< 2 > grid { { 4, 4 } };
    for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
    {
        grid.set_node_value( node, 1. );
    }
    // A ghost at -1 in duplicate 1 is the only value below 0 in cell (2, 2).
    grid.set_nb_ghost_nodes( 1 );
    const auto ghost = grid.ghost_id( 0 );
    grid.set_node_value( ghost, -1. );
    // Duplicate 0 holds only values 1; duplicate 1 has a ghost at -1.
    ScriptedCutGrid< 2 >::Cut cut;
    cut.duplicates.push_back( grid.regular_duplicate( { 2, 2 } ) );
    cut.duplicates.push_back( grid.regular_duplicate( { 2, 2 } ) );
    cut.duplicates[1].corners[3] = ghost;
    grid.cuts[{ 2, 2 }] = cut;
    EXPECT_FALSE(
        grid.isovalue_goes_through_cell_duplicate( { 2, 2 }, 0, 0. ) );
    EXPECT_TRUE( grid.isovalue_goes_through_cell_duplicate( { 2, 2 }, 1, 0. ) );
    EXPECT_TRUE( grid.isovalue_goes_through_cell( { 2, 2 }, 0. ) );

    // An inactive duplicate answers false without reading anything.
    grid.cuts[{ 2, 2 }].duplicates[1].active = false;
    // Clears the record to show that an inactive duplicate reads no corner.
    grid.asked_corners.clear();
    EXPECT_FALSE(
        grid.isovalue_goes_through_cell_duplicate( { 2, 2 }, 1, 0. ) );
    EXPECT_TRUE( grid.asked_corners.empty() );
    EXPECT_FALSE( grid.isovalue_goes_through_cell( { 2, 2 }, 0. ) );
    // Duplicate 0 holds only 1s, so an isovalue of 1 still passes through the cell.
    EXPECT_TRUE( grid.isovalue_goes_through_cell( { 2, 2 }, 1. ) );

    // An inactive cell never passes, whatever its duplicates hold.
    grid.cuts[{ 0, 0 }] = cut;
    // Copying the same cut onto (0, 0) first shows that the cell would pass while it is still
    // active.
    ASSERT_TRUE( grid.isovalue_goes_through_cell( { 0, 0 }, 0. ) );
    grid.set_inactive_cells( { { 0, 0 } } );
    ASSERT_FALSE( grid.is_cell_active( { 0, 0 } ) );
    EXPECT_FALSE( grid.isovalue_goes_through_cell( { 0, 0 }, 0. ) );
    EXPECT_FALSE( grid.isovalue_goes_through_cell( { 0, 0 }, 1. ) );
}

TEST( PlanarFaultCutGrid, CutCellsHaveOneDuplicatePerSide )
{
    const auto grid = vertical_fault_grid();
    for ( index_t y = 0; y < 4; ++y )
    {
        EXPECT_FALSE( grid.is_cell_cut( { 0, y } ) );
        EXPECT_TRUE( grid.is_cell_cut( { 1, y } ) );
        EXPECT_FALSE( grid.is_cell_cut( { 2, y } ) );
    }
    // Cells one past the last answer like the last cell there.
    EXPECT_TRUE( grid.is_cell_cut( { 1, 4 } ) );
    // Indices one past the last cell answer like the last cell there: (1, 4) like (1, 3) and (4,
    // 1) like (3, 1).
    EXPECT_FALSE( grid.is_cell_cut( { 4, 1 } ) );
    // Corner 1 of (1, 4) is vertex (2, 4), so duplicate 0, the x < 1.3 side, reaches the ghost
    // there.
    EXPECT_EQ( grid.value_node_from_cell_duplicate_vertex( { 1, 4 }, 1, 0 ),
        ghost_at( 2, 4 ) );
    // An uncut cell has one duplicate, and asking for its duplicate 1 gives an inactive duplicate
    // with empty corners.
    EXPECT_EQ( grid.nb_cell_duplicates( { 1, 2 } ), 2 );
    EXPECT_EQ( grid.nb_cell_duplicates( { 2, 2 } ), 1 );
    // Duplicate 0 holds the regular nodes at x = 1 and the ghosts at x = 2; duplicate 1 is the
    // mirror.
    EXPECT_TRUE( grid.is_cell_duplicate_active( { 1, 2 }, 1 ) );
    EXPECT_FALSE( grid.is_cell_duplicate_active( { 2, 2 }, 1 ) );

    // Corners of cut cell (1, 2), local order (1,2), (2,2), (1,3), (2,3).
    const std::array< std::array< std::optional< index_t >, 4 >, 2 > corners {
        { { regular_at( 1, 2 ), ghost_at( 2, 2 ), regular_at( 1, 3 ),
              ghost_at( 2, 3 ) },
            { ghost_at( 1, 2 ), regular_at( 2, 2 ), ghost_at( 1, 3 ),
                regular_at( 2, 3 ) } }
    };
    for ( index_t duplicate = 0; duplicate < 2; ++duplicate )
    {
        for ( local_index_t k = 0; k < 4; ++k )
        {
            EXPECT_EQ( grid.value_node_from_cell_duplicate_vertex(
                           { 1, 2 }, k, duplicate ),
                corners[duplicate][k] )
                << duplicate << " " << int { k };
        }
    }
    EXPECT_EQ( grid.value_node_from_cell_duplicate_vertex( { 2, 2 }, 0, 0 ),
        regular_at( 2, 2 ) );
    EXPECT_EQ( grid.value_node_from_cell_duplicate_vertex( { 2, 2 }, 0, 1 ),
        std::nullopt );
    // This gives the duplicate holding a corner's regular node: corner 0 at x = 1 gives 0, corner
    // 3 at x = 2 gives 1.
    EXPECT_EQ( grid.cell_duplicate_from_cell_vertex( { 1, 2 }, 0 ), 0 );
    EXPECT_EQ( grid.cell_duplicate_from_cell_vertex( { 1, 2 }, 3 ), 1 );
    EXPECT_EQ( grid.cell_duplicate_from_cell_vertex( { 2, 2 }, 0 ), 0 );

    using Duplicates = CutGrid< 2 >::CellDuplicates;
    EXPECT_EQ( grid.cell_duplicates_containing_point(
                   { 1, 2 }, Point< 2 > { { 1.2, 2.5 } } ),
        Duplicates { 0 } );
    // A point exactly on the fault line, x = 1.3, falls in duplicate 1 only.
    EXPECT_EQ( grid.cell_duplicates_containing_point(
                   { 1, 2 }, Point< 2 > { { 1.3, 2.5 } } ),
        Duplicates { 1 } );
    EXPECT_EQ( grid.cell_duplicates_containing_point(
                   { 2, 2 }, Point< 2 > { { 2.2, 2.5 } } ),
        Duplicates { 0 } );

    EXPECT_EQ( grid.grid_vertex_indices_from_ghost_node( ghost_at( 2, 3 ) ),
        ( std::array< index_t, 2 > { 2, 3 } ) );
    // Ghost (2, 3) is corner 3 of cell (1, 2) and stands for side 0. Ghost (1, 3) is corner 0 of
    // cell (1, 3) and stands for side 1.
    EXPECT_EQ(
        grid.cell_duplicate_from_ghost_node( ghost_at( 2, 3 ), { 1, 2 } ), 0 );
    EXPECT_EQ(
        grid.cell_duplicate_from_ghost_node( ghost_at( 1, 3 ), { 1, 3 } ), 1 );
    // Not a corner of the cell, or not a cut cell.
    EXPECT_EQ(
        grid.cell_duplicate_from_ghost_node( ghost_at( 2, 3 ), { 1, 0 } ),
        std::nullopt );
    EXPECT_EQ(
        grid.cell_duplicate_from_ghost_node( ghost_at( 2, 3 ), { 2, 2 } ),
        std::nullopt );
}

TEST( PlanarFaultCutGrid, AFaultOfLimitedExtentCutsOnlyTheCellsNearItsPoint )
{
    // Cells (4, j) are crossed by x = 4.3; centres (4.5, j + 0.5) lie within
    // 2.5 of (4.3, 0) for j = 0 and 1 only.
    const PlanarFaultCutGrid< 2 > grid { Point< 2 > {}, { 8, 8 }, { 1., 1. },
        PlanarFault< 2 > {
            Point< 2 > { { 4.3, 0. } }, Vector< 2 > { { 1., 0. } }, 2.5 } };
    // For j = 1 the centre (4.5, 1.5) lies √2.29 ≈ 1.51 from (4.3, 0). For j = 2, (4.5, 2.5) lies
    // √6.29 ≈ 2.51 away, beyond 2.5.
    for ( index_t y = 0; y < 8; ++y )
    {
        EXPECT_EQ( grid.is_cell_cut( { 4, y } ), y < 2 ) << y;
    }
    // The cut cells (4, 0) and (4, 1) touch the vertices x = 4 and 5, for y = 0 to 2: 3 × 2 = 6
    // ghosts.
    EXPECT_EQ(
        grid.nb_value_nodes() - grid.ComputationGrid< 2 >::nb_value_nodes(),
        6 );
}

TEST( PlanarFaultCutGrid, InactiveCutCellsGetNoGhostNodes )
{
    ComputationGrid< 2 > base { Point< 2 > {}, { 6, 6 }, { 1., 1. } };
    ComputationGrid< 2 >::CellsSet top;
    for ( index_t x = 0; x < 6; ++x )
    {
        top.insert( { x, 5 } );
    }
    // The top row is inactive before the fault is applied, so the cut cell (2, 5) gets no ghosts.
    base.set_inactive_cells( top );
    const auto nb_regular_nodes = base.nb_value_nodes();
    PlanarFaultCutGrid< 2 > grid { std::move( base ),
        PlanarFault< 2 > {
            Point< 2 > { { 2.5, 0. } }, Vector< 2 > { { 1., 0. } } } };
    EXPECT_EQ( grid.ComputationGrid< 2 >::nb_value_nodes(), nb_regular_nodes );
    EXPECT_FALSE( grid.is_cell_active( { 2, 5 } ) );
    EXPECT_TRUE( grid.is_cell_cut( { 2, 5 } ) );
    // Vertices x = 2, 3 of the active cut cells (2, 0) to (2, 4).
    EXPECT_EQ( grid.nb_value_nodes(), nb_regular_nodes + 12 );

    // Inactivating more cells renumbers: the ghosts are placed again.
    grid.set_inactive_cells(
        { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 } } );
    // Cells (2, 1) to (2, 4) remain cut and active, touching y = 1 to 5 at x = 2 and 3: 5 × 2 = 10
    // ghosts.
    grid.place_ghost_nodes();
    EXPECT_EQ( grid.nb_value_nodes(),
        grid.ComputationGrid< 2 >::nb_value_nodes() + 10 );
    // After re-placing, every listed ghost id must lie in the new ghost range.
    for ( const auto& [ghost, derivatives] : grid.ghost_nodes_derivatives() )
    {
        EXPECT_GE( ghost, grid.ComputationGrid< 2 >::nb_value_nodes() );
        EXPECT_LT( ghost, grid.nb_value_nodes() );
    }
}

TEST( PlanarFaultCutGrid, MovingKeepsNodesAndGhostValues )
{
    auto grid = vertical_fault_grid();
    grid.set_node_value( ghost_at( 2, 3 ), 3.5 );
    grid.set_node_value( regular_at( 1, 1 ), -2. );
    const auto derivatives = grid.ghost_nodes_derivatives();
    // The moved grid keeps its node count, both kinds of values, its derivative lists and its cut
    // status.
    PlanarFaultCutGrid< 2 > moved { std::move( grid ) };
    EXPECT_EQ( moved.nb_value_nodes(), R + 10 );
    EXPECT_EQ( moved.get_node_value( ghost_at( 2, 3 ) ), 3.5 );
    EXPECT_EQ( moved.get_node_value( regular_at( 1, 1 ) ), -2. );
    EXPECT_EQ( moved.ghost_nodes_derivatives(), derivatives );
    EXPECT_TRUE( moved.is_cell_cut( { 1, 1 } ) );
}
