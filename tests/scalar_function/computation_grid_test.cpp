/*
 * Tests the computation grid, a regular grid whose cells can be inactivated. After each
 * inactivation, value nodes are the vertices touching an active cell, computation nodes the
 * interior vertices whose cells are all active, and each value node that is not a computation node
 * lists the derivative directions whose two neighbours are value nodes. Inactivation takes either
 * a cell set or a flood fill from the grid border stopped by a given set; both renumber and then
 * drop cells left without a computation node. Fixed cases check hand-computed counts, and a
 * literal re-implementation of the rules is compared with the grid on random grids. Node values
 * live in a named vertex attribute, so they follow grid vertices across renumbering.
 */
#include <quarn/numerics/scalar_function/computation_grid.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>

#include <captured_log.hpp>

using quarn::ComputationGrid;
using quarn::CorvaneException;
using quarn::index_t;
using quarn::local_index_t;
using quarn::Logger;
using quarn::Point;
using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

namespace
{
    using Cells2 = ComputationGrid< 2 >::CellsSet;
    using Vertex2 = ComputationGrid< 2 >::VertexIndices;
    using Vertex3 = ComputationGrid< 3 >::VertexIndices;

    // Unit-length cells at the origin, nx by ny cells.
    ComputationGrid< 2 > unit_grid( index_t nx, index_t ny )
    {
        return ComputationGrid< 2 > { Point< 2 > {}, { nx, ny }, { 1., 1. } };
    }

    // Same in 3D, nx by ny by nz unit cells.
    ComputationGrid< 3 > unit_grid( index_t nx, index_t ny, index_t nz )
    {
        return ComputationGrid< 3 > { Point< 3 > {}, { nx, ny, nz },
            { 1., 1., 1. } };
    }

    // The numbering must be consistent both ways and increase with the
    // grid vertex index.
    template < index_t dimension >
    void expect_consistent_numbering( const ComputationGrid< dimension >& grid )
    {
        // Flat index of the previous value node, used to check that the numbering strictly
        // increases.
        index_t previous_vertex { 0 };
        for ( index_t node = 0; node < grid.nb_value_nodes(); node++ )
        {
            const auto& vertex
                = grid.grid_vertex_indices_from_value_node( node );
            EXPECT_EQ(
                grid.value_node_from_grid_vertex_indices( vertex ), node );
            const auto flat = grid.vertex_index( vertex );
            if ( node > 0 )
            {
                EXPECT_GT( flat, previous_vertex );
            }
            previous_vertex = flat;
        }
        for ( index_t node = 0; node < grid.nb_computation_nodes(); node++ )
        {
            const auto& vertex
                = grid.grid_vertex_indices_from_computation_node( node );
            EXPECT_EQ( grid.computation_node_from_grid_vertex_indices( vertex ),
                node );
            // Every computation node must also be a value node.
            EXPECT_TRUE( grid.value_node_from_grid_vertex_indices( vertex ) );
        }
    }

    // Collects the grid vertices of all computation nodes in node order, so a test can compare the
    // whole numbering at once.
    template < index_t dimension >
    std::vector< typename ComputationGrid< dimension >::VertexIndices >
    computation_node_vertices( const ComputationGrid< dimension >& grid )
    {
        std::vector< typename ComputationGrid< dimension >::VertexIndices >
            vertices;
        for ( index_t node = 0; node < grid.nb_computation_nodes(); node++ )
        {
            vertices.push_back(
                grid.grid_vertex_indices_from_computation_node( node ) );
        }
        return vertices;
    }
} // namespace

TEST( DerivativeDirection, TablesAndOutOfRangeMessages )
{
    using quarn::internal::derivative_direction;
    // In 2D direction 3 is the (1, -1) diagonal; in 3D directions 6 and 12 are two of the
    // diagonals.
    EXPECT_EQ(
        derivative_direction< 2 >( 3 ), ( std::array< int, 2 > { 1, -1 } ) );
    EXPECT_EQ(
        derivative_direction< 3 >( 6 ), ( std::array< int, 3 > { 1, 0, -1 } ) );
    EXPECT_EQ( derivative_direction< 3 >( 12 ),
        ( std::array< int, 3 > { 1, -1, -1 } ) );
    // Every direction is distinct, up to sign.
    for ( local_index_t a = 0; a < 13; a++ )
    {
        for ( local_index_t b = 0; b < a; b++ )
        {
            const auto& da = derivative_direction< 3 >( a );
            const auto& db = derivative_direction< 3 >( b );
            EXPECT_FALSE( da == db
                || ( da[0] == -db[0] && da[1] == -db[1] && da[2] == -db[2] ) );
        }
    }
    // The exception text is compared exactly, so changing the message breaks these checks.
    try
    {
        (void)derivative_direction< 2 >( 4 );
        ADD_FAILURE() << "direction 4 accepted in 2D";
    }
    catch ( const CorvaneException& error )
    {
        EXPECT_STREQ( error.what(),
            "Only four directional derivatives have "
            "been implemented for the 2D case." );
    }
    try
    {
        (void)derivative_direction< 3 >( 13 );
        ADD_FAILURE() << "direction 13 accepted in 3D";
    }
    catch ( const CorvaneException& error )
    {
        EXPECT_STREQ( error.what(),
            "Only thirteen directional derivatives "
            "have been implemented for the 3D case." );
    }
}

TEST( ComputationGrid, FreshTwoByTwoGrid )
{
    // 3 x 3 vertices, all value nodes numbered by flat index; only the centre (1, 1) is interior.
    const auto grid = unit_grid( 2, 2 );
    EXPECT_EQ( ComputationGrid< 2 >::dim, 2 );
    EXPECT_EQ( grid.nb_active_cells(), 4 );
    ASSERT_EQ( grid.nb_value_nodes(), 9 );
    for ( index_t vertex = 0; vertex < 9; vertex++ )
    {
        EXPECT_EQ( grid.value_node_from_grid_vertex_indices(
                       grid.vertex_indices( vertex ) ),
            vertex );
    }
    ASSERT_EQ( grid.nb_computation_nodes(), 1 );
    EXPECT_EQ( grid.grid_vertex_indices_from_computation_node( 0 ),
        ( Vertex2 { 1, 1 } ) );
    EXPECT_FALSE( grid.computation_node_from_grid_vertex_indices( { 1, 0 } ) );
    // The four edge middles, along their edge; corners have no entry.
    EXPECT_THAT( grid.border_value_nodes_derivatives(),
        UnorderedElementsAre( Pair( 1, ElementsAre( 0 ) ),
            Pair( 3, ElementsAre( 1 ) ), Pair( 5, ElementsAre( 1 ) ),
            Pair( 7, ElementsAre( 0 ) ) ) );
    // The count sums the direction lists: four entries of one direction each.
    EXPECT_EQ( grid.nb_border_derivatives(), 4 );
    // No node value has been written yet.
    EXPECT_FALSE( grid.node_values_are_set() );
}

TEST( ComputationGrid, FreshThreeDimensionalGrid )
{
    const auto grid = unit_grid( 2, 2, 2 );
    EXPECT_EQ( grid.nb_value_nodes(), 27 );
    ASSERT_EQ( grid.nb_computation_nodes(), 1 );
    EXPECT_EQ( grid.grid_vertex_indices_from_computation_node( 0 ),
        ( Vertex3 { 1, 1, 1 } ) );
    // Keys are value node indices; on a fresh grid they equal flat vertex indices, which is why
    // vertex_index works for the lookup.
    const auto& derivatives = grid.border_value_nodes_derivatives();
    // A face centre takes the four directions of its face, an edge middle
    // the direction of its edge.
    const auto face_centre = grid.vertex_index( { 1, 1, 0 } );
    EXPECT_THAT( derivatives.at( face_centre ), ElementsAre( 0, 1, 3, 4 ) );
    // (2, 1, 1) is the centre of the x = 2 face, so it takes the directions that lie in that face.
    const auto side_centre = grid.vertex_index( { 2, 1, 1 } );
    EXPECT_THAT( derivatives.at( side_centre ), ElementsAre( 1, 2, 7, 8 ) );
    EXPECT_THAT(
        derivatives.at( grid.vertex_index( { 0, 2, 1 } ) ), ElementsAre( 2 ) );
    // A corner has no direction with both neighbours inside the grid.
    EXPECT_FALSE( derivatives.contains( grid.vertex_index( { 2, 2, 0 } ) ) );
    // 6 face centres and 12 edge middles: 6 x 4 + 12 x 1 = 36 directions.
    EXPECT_EQ( derivatives.size(), 6 + 12 );
    EXPECT_EQ( grid.nb_border_derivatives(), 6 * 4 + 12 );
}

TEST( ComputationGrid, InactiveCellTakesNeighboursWithoutComputationNode )
{
    auto grid = unit_grid( 4, 4 );
    // Cell (1, 1) strips its four vertices of computation node status; (0, 0), (1, 0) and (0, 1)
    // then have no interior vertex left and go too, while (2, 0) keeps (3, 1).
    grid.set_inactive_cells( { { 1, 1 } } );
    for ( const auto& cell : std::vector< ComputationGrid< 2 >::CellIndices > {
              { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } } )
    {
        EXPECT_FALSE( grid.is_cell_active( cell ) );
    }
    EXPECT_TRUE( grid.is_cell_active( { 2, 0 } ) );
    EXPECT_TRUE( grid.is_cell_active( { 0, 2 } ) );
    // 16 cells minus the 4 inactive ones.
    EXPECT_EQ( grid.nb_active_cells(), 12 );
    // 25 vertices minus (0, 0), (1, 0), (0, 1) and (1, 1), which touch only inactive cells.
    EXPECT_EQ( grid.nb_value_nodes(), 21 );
    EXPECT_THAT( computation_node_vertices( grid ),
        ElementsAre( Vertex2 { 3, 1 }, Vertex2 { 3, 2 }, Vertex2 { 1, 3 },
            Vertex2 { 2, 3 }, Vertex2 { 3, 3 } ) );
    expect_consistent_numbering( grid );
    EXPECT_FALSE( grid.value_node_from_grid_vertex_indices( { 1, 1 } ) );
    // Value nodes follow flat order x + 5 y: (2, 0) is the first kept; (2, 1) comes after (2, 0),
    // (3, 0) and (4, 0); (4, 4) is the last.
    EXPECT_EQ( grid.value_node_from_grid_vertex_indices( { 2, 0 } ), 0 );
    EXPECT_EQ( grid.value_node_from_grid_vertex_indices( { 2, 1 } ), 3 );
    EXPECT_EQ( grid.value_node_from_grid_vertex_indices( { 4, 4 } ), 20 );

    // (2, 1) lost its horizontal neighbour (1, 1) but keeps the vertical
    // and the (1, -1) diagonal, whose ends (1, 2) and (3, 0) are value nodes.
    const auto& derivatives = grid.border_value_nodes_derivatives();
    // Value node 3 is vertex (2, 1).
    EXPECT_THAT( derivatives.at( 3 ), ElementsAre( 1, 3 ) );
    // Entries exist only for value nodes that are not computation nodes, and never with an empty
    // direction list.
    for ( const auto& [node, directions] : derivatives )
    {
        EXPECT_FALSE( grid.computation_node_from_grid_vertex_indices(
            grid.grid_vertex_indices_from_value_node( node ) ) );
        EXPECT_FALSE( directions.empty() );
    }
}

TEST( ComputationGrid, InactivationThatLeavesNoComputationNodeEmptiesTheGrid )
{
    struct Case
    {
        index_t nx;
        index_t ny;
        Cells2 cells;
    };
    // The centre of 3 x 3 touches every interior vertex; a grid one cell
    // thick has no interior vertex at all.
    const std::vector< Case > cases { { 3, 3, { { 1, 1 } } },
        { 2, 1, { { 0, 0 } } }, { 1, 5, { { 0, 4 } } } };
    for ( const auto& test_case : cases )
    {
        auto grid = unit_grid( test_case.nx, test_case.ny );
        // In each case the isolation rule removes every remaining cell, so all counts drop to
        // zero.
        grid.set_inactive_cells( test_case.cells );
        EXPECT_EQ( grid.nb_active_cells(), 0 );
        EXPECT_EQ( grid.nb_value_nodes(), 0 );
        EXPECT_EQ( grid.nb_computation_nodes(), 0 );
        EXPECT_TRUE( grid.border_value_nodes_derivatives().empty() );
    }
}

TEST( ComputationGrid, GridOneCellThickHasNoComputationNodeUntilTouched )
{
    auto grid = unit_grid( 2, 1 );
    // 3 x 2 vertices and none interior, yet both cells stay active: cells without computation node
    // are only removed by an inactivation.
    EXPECT_EQ( grid.nb_value_nodes(), 6 );
    EXPECT_EQ( grid.nb_computation_nodes(), 0 );
    EXPECT_EQ( grid.nb_active_cells(), 2 );
    // The middle vertices (1, 0) and (1, 1) keep the horizontal direction.
    EXPECT_THAT( grid.border_value_nodes_derivatives(),
        UnorderedElementsAre(
            Pair( 1, ElementsAre( 0 ) ), Pair( 4, ElementsAre( 0 ) ) ) );
}

TEST( ComputationGrid, EmptySetChangesNothingButAnyOtherSetRenumbers )
{
    auto grid = unit_grid( 4, 2 );
    // (0, 0) takes the centre vertex (1, 1), and with it the only
    // computation node of (0, 1).
    grid.set_inactive_cells( { { 0, 0 } } );
    EXPECT_FALSE( grid.is_cell_active( { 0, 1 } ) );
    ASSERT_THAT( computation_node_vertices( grid ),
        ElementsAre( Vertex2 { 2, 1 }, Vertex2 { 3, 1 } ) );
    // A computation node removed by hand survives the empty call, which returns without
    // renumbering.
    grid.remove_computation_node( { 2, 1 } );
    grid.set_inactive_cells( {} );
    EXPECT_THAT(
        computation_node_vertices( grid ), ElementsAre( Vertex2 { 3, 1 } ) );
    // A cell that is already inactive changes no cell, but the nodes are
    // renumbered all the same, which brings the removed node back.
    grid.set_inactive_cells( { { 0, 0 } } );
    // 8 cells minus (0, 0) and (0, 1).
    EXPECT_EQ( grid.nb_active_cells(), 6 );
    EXPECT_THAT( computation_node_vertices( grid ),
        ElementsAre( Vertex2 { 2, 1 }, Vertex2 { 3, 1 } ) );
}

TEST( ComputationGrid, InactivatingTwiceKeepsTheSameResult )
{
    auto once = unit_grid( 6, 5 );
    once.set_inactive_cells( { { 1, 1 }, { 4, 3 } } );
    auto twice = unit_grid( 6, 5 );
    twice.set_inactive_cells( { { 1, 1 } } );
    // The same cells arrive in two calls, with (1, 1) repeated; the result must match the single
    // call.
    twice.set_inactive_cells( { { 4, 3 }, { 1, 1 } } );
    EXPECT_EQ( once.nb_active_cells(), twice.nb_active_cells() );
    EXPECT_EQ( once.nb_value_nodes(), twice.nb_value_nodes() );
    EXPECT_EQ(
        computation_node_vertices( once ), computation_node_vertices( twice ) );
    EXPECT_EQ( once.border_value_nodes_derivatives(),
        twice.border_value_nodes_derivatives() );
    expect_consistent_numbering( twice );
}

TEST( ComputationGrid, CellsWithoutComputationNodeAreInactivated )
{
    // A diagonal band two cells wide (0 <= x - y <= 1) on a 6 x 6 grid: no
    // vertex has its four cells in the band, so no cell of it keeps a
    // computation node and the whole band goes.
    auto grid = unit_grid( 6, 6 );
    Cells2 outside_band;
    for ( index_t x = 0; x < 6; x++ )
    {
        for ( index_t y = 0; y < 6; y++ )
        {
            const auto offset
                = static_cast< int >( x ) - static_cast< int >( y );
            if ( offset < 0 || offset > 1 )
            {
                outside_band.insert( { x, y } );
            }
        }
    }
    grid.set_inactive_cells( outside_band );
    EXPECT_EQ( grid.nb_active_cells(), 0 );

    // A 3 x 3 block keeps exactly its 9 cells and its one centre vertex...
    auto block = unit_grid( 6, 6 );
    Cells2 outside_block;
    for ( index_t x = 0; x < 6; x++ )
    {
        for ( index_t y = 0; y < 6; y++ )
        {
            if ( x < 1 || x > 3 || y < 1 || y > 3 )
            {
                outside_block.insert( { x, y } );
            }
        }
    }
    block.set_inactive_cells( outside_block );
    // Cells with x and y in 1..3 keep 4 x 4 vertices; the 2 x 2 vertices strictly inside the block
    // are computation nodes, listed in flat order.
    EXPECT_EQ( block.nb_active_cells(), 9 );
    EXPECT_EQ( block.nb_value_nodes(), 16 );
    EXPECT_THAT( computation_node_vertices( block ),
        ElementsAre( Vertex2 { 2, 2 }, Vertex2 { 3, 2 }, Vertex2 { 2, 3 },
            Vertex2 { 3, 3 } ) );
    // ... and losing its middle cell leaves every other cell isolated.
    block.set_inactive_cells( { { 2, 2 } } );
    EXPECT_EQ( block.nb_active_cells(), 0 );
}

TEST( ComputationGrid, FloodFillFromTheBorder )
{
    auto all = unit_grid( 5, 4 );
    // An empty set blocks nothing, so the fill from the border reaches every cell.
    all.inactivate_cells_outside_voi( {} );
    EXPECT_EQ( all.nb_active_cells(), 0 );
    EXPECT_EQ( all.nb_value_nodes(), 0 );

    // A closed ring from (1, 1) to (6, 6) on 8 x 8: only the outer layer is
    // reached.
    Cells2 ring;
    for ( index_t i = 1; i <= 6; i++ )
    {
        ring.insert( { i, 1 } );
        ring.insert( { i, 6 } );
        ring.insert( { 1, i } );
        ring.insert( { 6, i } );
    }
    auto closed = unit_grid( 8, 8 );
    closed.inactivate_cells_outside_voi( ring );
    // The fill reaches the 28 cells of the outer layer; the ring and its 4 x 4 inside remain, 36
    // cells.
    EXPECT_EQ( closed.nb_active_cells(), 36 );
    for ( index_t x = 0; x < 8; x++ )
    {
        for ( index_t y = 0; y < 8; y++ )
        {
            const bool border = x == 0 || y == 0 || x == 7 || y == 7;
            EXPECT_EQ( closed.is_cell_active( { x, y } ), !border )
                << x << " " << y;
        }
    }
    // Vertices 1..7 per axis give 49 value nodes; the 5 x 5 vertices 2..6 are computation nodes.
    EXPECT_EQ( closed.nb_value_nodes(), 49 );
    EXPECT_EQ( closed.nb_computation_nodes(), 25 );
    expect_consistent_numbering( closed );

    // An opening lets the fill in: only the ring is left, and one cell thick
    // it has no computation node, so it goes too.
    auto open = unit_grid( 8, 8 );
    auto broken = ring;
    // Without (3, 1) the fill enters through the gap and inactivates the inside too.
    broken.erase( { 3, 1 } );
    open.inactivate_cells_outside_voi( broken );
    EXPECT_EQ( open.nb_active_cells(), 0 );
}

TEST( ComputationGrid, FloodFillInThreeDimensions )
{
    // The shell of the block (1..4)^3 on a 6^3 grid.
    ComputationGrid< 3 >::CellsSet shell;
    for ( index_t x = 1; x <= 4; x++ )
    {
        for ( index_t y = 1; y <= 4; y++ )
        {
            for ( index_t z = 1; z <= 4; z++ )
            {
                if ( x == 1 || x == 4 || y == 1 || y == 4 || z == 1 || z == 4 )
                {
                    shell.insert( { x, y, z } );
                }
            }
        }
    }
    auto grid = unit_grid( 6, 6, 6 );
    grid.inactivate_cells_outside_voi( shell );
    // The shell and its inside form the 4 x 4 x 4 block of 64 cells; its 5^3 vertices are value
    // nodes and the 3^3 vertices 2..4 computation nodes.
    EXPECT_EQ( grid.nb_active_cells(), 64 );
    EXPECT_TRUE( grid.is_cell_active( { 2, 3, 2 } ) );
    EXPECT_FALSE( grid.is_cell_active( { 5, 3, 2 } ) );
    EXPECT_EQ( grid.nb_value_nodes(), 125 );
    EXPECT_EQ( grid.nb_computation_nodes(), 27 );
    expect_consistent_numbering( grid );
}

TEST( ComputationGrid, FloodFillDoesNotStopAtCellsAlreadyInactive )
{
    // The ring is made inactive first: then it is no barrier, and the fill
    // given nothing runs through and empties the grid.
    auto grid = unit_grid( 8, 8 );
    Cells2 ring;
    for ( index_t i = 2; i <= 5; i++ )
    {
        ring.insert( { i, 2 } );
        ring.insert( { i, 5 } );
        ring.insert( { 2, i } );
        ring.insert( { 5, i } );
    }
    // Inactivating the ring also removes the cells it isolates, but some stay active.
    grid.set_inactive_cells( ring );
    ASSERT_GT( grid.nb_active_cells(), 0 );
    // Only cells of the given set stop the fill, and the given (0, 0) is a corner: the fill
    // reaches every other cell, and (0, 0), left alone without a computation node, goes as well.
    grid.inactivate_cells_outside_voi( { { 0, 0 } } );
    EXPECT_EQ( grid.nb_active_cells(), 0 );
}

TEST( ComputationGrid, RemoveComputationNodeMovesTheLastOne )
{
    // 4 x 2 cells: computation nodes (1, 1), (2, 1) and (3, 1).
    auto grid = unit_grid( 4, 2 );
    const auto border_derivatives = grid.border_value_nodes_derivatives();
    ASSERT_THAT( computation_node_vertices( grid ),
        ElementsAre( Vertex2 { 1, 1 }, Vertex2 { 2, 1 }, Vertex2 { 3, 1 } ) );
    // The last node, (3, 1), takes index 0 of the removed one, so the indices stay dense.
    grid.remove_computation_node( { 1, 1 } );
    EXPECT_THAT( computation_node_vertices( grid ),
        ElementsAre( Vertex2 { 3, 1 }, Vertex2 { 2, 1 } ) );
    EXPECT_EQ( grid.computation_node_from_grid_vertex_indices( { 3, 1 } ), 0 );
    EXPECT_FALSE( grid.computation_node_from_grid_vertex_indices( { 1, 1 } ) );
    // Value nodes and border derivatives are untouched.
    EXPECT_EQ( grid.nb_value_nodes(), 15 );
    // (1, 1) is flat vertex 1 + 5 = 6 and stays value node 6.
    EXPECT_EQ( grid.value_node_from_grid_vertex_indices( { 1, 1 } ), 6 );
    EXPECT_EQ( grid.border_value_nodes_derivatives(), border_derivatives );

    // Removing the last node renames nothing; other vertices do nothing.
    grid.remove_computation_node( { 2, 1 } );
    grid.remove_computation_node( { 0, 0 } );
    // (9, 9) lies outside the 5 x 3 vertices and is ignored without an error.
    grid.remove_computation_node( { 9, 9 } );
    EXPECT_THAT(
        computation_node_vertices( grid ), ElementsAre( Vertex2 { 3, 1 } ) );
}

TEST( ComputationGrid, KeepOnlyComputationNodesAsValueNodes )
{
    auto grid = unit_grid( 4, 2 );
    grid.remove_computation_node( { 1, 1 } );
    // Value nodes become the computation nodes in their current order; vertices that were only
    // value nodes lose their index.
    grid.remove_all_value_nodes_but_computation_nodes();
    ASSERT_EQ( grid.nb_value_nodes(), 2 );
    EXPECT_EQ(
        grid.grid_vertex_indices_from_value_node( 0 ), ( Vertex2 { 3, 1 } ) );
    EXPECT_EQ(
        grid.grid_vertex_indices_from_value_node( 1 ), ( Vertex2 { 2, 1 } ) );
    EXPECT_EQ( grid.value_node_from_grid_vertex_indices( { 3, 1 } ), 0 );
    EXPECT_FALSE( grid.value_node_from_grid_vertex_indices( { 0, 0 } ) );
    EXPECT_FALSE( grid.value_node_from_grid_vertex_indices( { 1, 1 } ) );
    // No value node is left that is not a computation node, so no border derivative remains, while
    // the cells stay as they were.
    EXPECT_TRUE( grid.border_value_nodes_derivatives().empty() );
    EXPECT_EQ( grid.nb_border_derivatives(), 0 );
    EXPECT_EQ( grid.nb_active_cells(), 8 );
}

TEST( ComputationGrid, UnknownNodeIndicesAreOutOfRange )
{
    auto grid = unit_grid( 2, 2 );
    // A 2 x 2 grid has value nodes 0..8 and the single computation node 0.
    EXPECT_THROW( (void)grid.grid_vertex_indices_from_value_node( 9 ),
        std::out_of_range );
    EXPECT_THROW( (void)grid.grid_vertex_indices_from_computation_node( 1 ),
        std::out_of_range );
    EXPECT_THROW( grid.set_node_value( 9, 1. ), std::out_of_range );
    // The default attribute was created on the way, nothing was written.
    EXPECT_TRUE( grid.node_values_are_set() );
    EXPECT_THROW( (void)grid.get_node_value( 9 ), std::out_of_range );
    for ( index_t node = 0; node < 9; node++ )
    {
        // Unwritten entries hold the attribute's NaN default.
        EXPECT_TRUE( std::isnan( grid.get_node_value( node ) ) );
    }
}

TEST( ComputationGrid, NodeValuesLiveInTheDefaultVertexAttribute )
{
    auto grid = unit_grid( 3, 2 );
    // Reading before any value is set or computed throws with this exact message.
    try
    {
        (void)grid.get_node_value( 0 );
        ADD_FAILURE() << "no exception";
    }
    catch ( const CorvaneException& error )
    {
        EXPECT_STREQ( error.what(),
            "[ComputationGrid::get_node_value] No node value has been set or "
            "computed on the computation grid." );
    }

    quarn::test::CapturedLog log { Logger::Level::trace };
    grid.set_node_value( 5, 2.5 );
    grid.set_node_value( 6, -1. );
    // Only the first write logs that the default name is used.
    ASSERT_EQ( log.lines.size(), 1 );
    EXPECT_EQ( log.lines[0].first, Logger::Level::info );
    EXPECT_EQ( log.lines[0].second,
        "[ComputationGrid::set_node_value] No name was given for node value "
        "attribute, default name will be used." );

    ASSERT_TRUE( grid.node_values_are_set() );
    EXPECT_EQ( grid.node_values_attribute_name(), "quarn_computed_node_value" );
    const auto attribute
        = grid.grid_vertex_attribute_manager().find_attribute< double >(
            "quarn_computed_node_value" );
    EXPECT_TRUE( std::isnan( attribute->default_value() ) );
    EXPECT_FALSE( attribute->properties().assignable );
    EXPECT_TRUE( attribute->properties().interpolable );
    EXPECT_TRUE( attribute->properties().transferable );
    EXPECT_EQ( attribute->value( 5 ), 2.5 );
    EXPECT_EQ( grid.get_node_value( 6 ), -1. );
    // Vertices never written keep the NaN default.
    for ( index_t vertex = 0; vertex < grid.nb_grid_vertices(); vertex++ )
    {
        if ( vertex != 5 && vertex != 6 )
        {
            EXPECT_TRUE( std::isnan( attribute->value( vertex ) ) );
        }
    }

    // Values are per vertex: renumbering moves the node, not the value.
    grid.set_inactive_cells( { { 0, 0 } } );
    // Vertices 0 and 4 now touch only inactive cells, so (2, 1), flat vertex 6, becomes value node
    // 4.
    const auto node = grid.value_node_from_grid_vertex_indices( { 2, 1 } );
    ASSERT_TRUE( node );
    EXPECT_NE( *node, 6 );
    EXPECT_EQ( grid.get_node_value( *node ), -1. );
}

TEST( ComputationGrid, NamedNodeValueAttributes )
{
    auto grid = unit_grid( 2, 2 );
    // A vertex attribute made beforehand, with default 7 and vertex 4 set to 3.
    auto existing
        = grid.grid_vertex_attribute_manager()
              .find_or_create_attribute< quarn::VariableAttribute, double >(
                  "existing", 7. );
    existing->set_value( 4, 3. );

    quarn::test::CapturedLog log { Logger::Level::trace };
    // Once a name is given, writing logs nothing and goes to that attribute; the default one is
    // never created.
    grid.set_node_values_attribute_name( "first" );
    grid.set_node_value( 0, 1. );
    EXPECT_TRUE( log.lines.empty() );
    EXPECT_EQ( grid.node_values_attribute_name(), "first" );
    EXPECT_TRUE( std::isnan( grid.get_node_value( 1 ) ) );
    EXPECT_FALSE( grid.grid_vertex_attribute_manager().attribute_exists(
        "quarn_computed_node_value" ) );

    // An existing attribute is reused with its values; the former one stays.
    grid.set_node_values_attribute_name( "existing" );
    EXPECT_EQ( grid.get_node_value( 4 ), 3. );
    // Vertex 0 was never written in this attribute, so its default 7 is read.
    EXPECT_EQ( grid.get_node_value( 0 ), 7. );
    grid.set_node_value( 0, 5. );
    const auto first
        = grid.grid_vertex_attribute_manager().find_attribute< double >(
            "first" );
    // The former attribute keeps what was written to it.
    EXPECT_EQ( first->value( 0 ), 1. );
    EXPECT_EQ( existing->value( 0 ), 5. );
}

TEST( ComputationGrid, IsovalueThroughCell )
{
    const auto nan = std::numeric_limits< double >::quiet_NaN();
    struct Case
    {
        std::array< double, 4 > values;
        double isovalue;
        bool expected;
    };
    // A cell is crossed when the isovalue lies between the smallest and largest of its non-NaN
    // values, bounds included; with no value at all it is not.
    const std::vector< Case > cases {
        { { 0., 1., 2., 3. }, 1.5, true },
        { { 0., 1., 2., 3. }, 3.5, false },
        { { 0., 1., 2., 3. }, -0.5, false },
        // A value equal to the isovalue is enough on its own.
        { { 1., 1., 1., 1. }, 1., true },
        { { 0., 1., 2., 3. }, 3., true },
        { { nan, nan, nan, nan }, 0., false },
        { { nan, 2., nan, 5. }, 3., true },
        { { nan, 2., nan, 2.5 }, 3., false },
    };
    for ( const auto& test_case : cases )
    {
        auto grid = unit_grid( 2, 2 );
        const ComputationGrid< 2 >::CellIndices cell { 1, 1 };
        const auto vertices = grid.cell_vertices( cell );
        // On a fresh grid value nodes equal vertex indices, so each corner's node is found from
        // its grid vertex.
        for ( local_index_t local = 0; local < 4; local++ )
        {
            grid.set_node_value(
                *grid.value_node_from_grid_vertex_indices( vertices[local] ),
                test_case.values[local] );
        }
        EXPECT_EQ( grid.isovalue_goes_through_cell( cell, test_case.isovalue ),
            test_case.expected )
            << test_case.values[0] << " " << test_case.values[1] << " "
            << test_case.values[2] << " " << test_case.values[3] << " / "
            << test_case.isovalue;
    }

    // An inactive cell is never crossed, whatever its values.
    auto grid = unit_grid( 4, 4 );
    // Values are set before the inactivation, so vertex v still holds v after renumbering.
    for ( index_t node = 0; node < grid.nb_value_nodes(); node++ )
    {
        grid.set_node_value( node, static_cast< double >( node ) );
    }
    grid.set_inactive_cells( { { 1, 1 } } );
    // (1, 1) and (0, 0) are inactive; cell (2, 2) has corner values 12, 13, 17 and 18, so 13 lies
    // in its range.
    EXPECT_FALSE( grid.isovalue_goes_through_cell( { 1, 1 }, 8. ) );
    EXPECT_FALSE( grid.isovalue_goes_through_cell( { 0, 0 }, 1. ) );
    EXPECT_TRUE( grid.isovalue_goes_through_cell( { 2, 2 }, 13. ) );
}

TEST( ComputationGrid, BuiltFromAndMovedAsAPlatformGrid )
{
    // 3 x 3 cells of size 0.5 at (1, 1), with a vertex attribute that must come along.
    quarn::LightRegularGrid< 2 > platform_grid { Point< 2 > { { 1., 1. } },
        { 3, 3 }, { 0.5, 0.5 } };
    platform_grid.grid_vertex_attribute_manager()
        .find_or_create_attribute< quarn::VariableAttribute, double >(
            "kept", 4. );
    ComputationGrid< 2 > grid { std::move( platform_grid ) };
    // 4 x 4 vertices, and the 2 x 2 interior ones as computation nodes.
    EXPECT_EQ( grid.nb_value_nodes(), 16 );
    EXPECT_EQ( grid.nb_computation_nodes(), 4 );
    EXPECT_EQ( grid.origin(), ( Point< 2 > { { 1., 1. } } ) );
    EXPECT_TRUE(
        grid.grid_vertex_attribute_manager().attribute_exists( "kept" ) );

    // Only (0, 0) goes, since each neighbour keeps an interior vertex, leaving 15 value nodes.
    grid.set_inactive_cells( { { 0, 0 } } );
    grid.set_node_value( 3, 9. );
    // The move keeps the cell states, numbering, node values and attribute name.
    ComputationGrid< 2 > moved { std::move( grid ) };
    EXPECT_FALSE( moved.is_cell_active( { 0, 0 } ) );
    EXPECT_EQ( moved.nb_value_nodes(), 15 );
    EXPECT_EQ( moved.get_node_value( 3 ), 9. );
    EXPECT_EQ(
        moved.node_values_attribute_name(), "quarn_computed_node_value" );
}

namespace
{
    // The node rules applied literally, round after round, with the grid's
    // own queries: an oracle for the grid's faster bookkeeping.
    template < index_t dimension >
    class LiteralNumbering
    {
    public:
        using Vertex = typename ComputationGrid< dimension >::VertexIndices;
        using CellsSet = typename ComputationGrid< dimension >::CellsSet;

        // Numbers the grid with no inactive cell, as a freshly built grid has.
        explicit LiteralNumbering( const ComputationGrid< dimension >& grid )
            : grid_( grid )
        {
            renumber();
            compute_border_derivatives();
        }

        // An empty set returns before any renumbering, so computation nodes removed by hand stay
        // removed, as on the grid.
        void set_inactive_cells( const CellsSet& cells )
        {
            if ( cells.empty() )
            {
                return;
            }
            // Inactive cells accumulate across calls; repeated cells change nothing.
            inactive_.insert( cells.begin(), cells.end() );
            renumber();
            // Rounds repeat until no active cell lacks a computation node, because removing cells
            // can strip vertices of neighbouring cells in turn; on a 3 x 3 block, losing the
            // middle cell isolates the other 8 in one round.
            while ( true )
            {
                CellsSet isolated;
                for ( index_t index = 0; index < grid_.nb_cells(); index++ )
                {
                    const auto cell = grid_.cell_indices( index );
                    if ( inactive_.contains( cell ) )
                    {
                        continue;
                    }
                    const auto vertices = grid_.cell_vertices( cell );
                    if ( std::none_of( vertices.begin(), vertices.end(),
                             [this]( const Vertex& vertex )
                             { return is_computation_node( vertex ); } ) )
                    {
                        isolated.insert( cell );
                    }
                }
                if ( isolated.empty() )
                {
                    break;
                }
                inactive_.insert( isolated.begin(), isolated.end() );
                renumber();
            }
            // Border derivatives are computed once, on the final numbering.
            compute_border_derivatives();
        }

        // Breadth-first fill from every border cell: only cells of the given set stop it, and
        // cells already inactive do not. A cell can be queued several times; the outside set skips
        // repeats.
        void inactivate_cells_outside_voi( const CellsSet& cells )
        {
            CellsSet outside;
            std::deque< typename ComputationGrid< dimension >::CellIndices >
                queue;
            for ( index_t index = 0; index < grid_.nb_cells(); index++ )
            {
                const auto cell = grid_.cell_indices( index );
                if ( grid_.is_cell_on_border( cell ) )
                {
                    queue.push_back( cell );
                }
            }
            while ( !queue.empty() )
            {
                const auto cell = queue.front();
                queue.pop_front();
                if ( cells.contains( cell ) || outside.contains( cell ) )
                {
                    continue;
                }
                for ( local_index_t axis = 0; axis < dimension; axis++ )
                {
                    if ( const auto previous
                        = grid_.previous_cell( cell, axis ) )
                    {
                        queue.push_back( *previous );
                    }
                    if ( const auto next = grid_.next_cell( cell, axis ) )
                    {
                        queue.push_back( *next );
                    }
                }
                outside.insert( cell );
            }
            // Reached cells go through the direct inactivation rule, including its early return
            // when nothing was reached.
            set_inactive_cells( outside );
        }

        // Compares cell states, both numberings in order and the border derivatives with the grid,
        // then checks the grid's numbering both ways.
        void expect_same_as( const ComputationGrid< dimension >& grid ) const
        {
            EXPECT_EQ(
                grid.nb_active_cells(), grid.nb_cells() - inactive_.size() );
            for ( index_t index = 0; index < grid.nb_cells(); index++ )
            {
                const auto cell = grid.cell_indices( index );
                EXPECT_EQ(
                    grid.is_cell_active( cell ), !inactive_.contains( cell ) );
            }
            // ASSERT stops on a count mismatch, so the loops below never index past either side.
            ASSERT_EQ( grid.nb_value_nodes(), value_nodes_.size() );
            for ( index_t node = 0; node < value_nodes_.size(); node++ )
            {
                EXPECT_EQ( grid.grid_vertex_indices_from_value_node( node ),
                    value_nodes_[node] );
            }
            ASSERT_EQ( grid.nb_computation_nodes(), computation_nodes_.size() );
            for ( index_t node = 0; node < computation_nodes_.size(); node++ )
            {
                EXPECT_EQ(
                    grid.grid_vertex_indices_from_computation_node( node ),
                    computation_nodes_[node] );
            }
            EXPECT_EQ( grid.border_value_nodes_derivatives(), border_ );
            expect_consistent_numbering( grid );
        }

    private:
        // Linear searches: slow but literal, enough for small random grids.
        bool is_computation_node( const Vertex& vertex ) const
        {
            return std::find( computation_nodes_.begin(),
                       computation_nodes_.end(), vertex )
                != computation_nodes_.end();
        }

        bool is_value_node( const Vertex& vertex ) const
        {
            return std::find( value_nodes_.begin(), value_nodes_.end(), vertex )
                != value_nodes_.end();
        }

        // A vertex is a value node when any cell around it is active, and also a computation node
        // when none is inactive and it is off the grid border. Walking flat vertex indices yields
        // both lists in increasing order.
        void renumber()
        {
            value_nodes_.clear();
            computation_nodes_.clear();
            for ( index_t index = 0; index < grid_.nb_grid_vertices(); index++ )
            {
                const auto vertex = grid_.vertex_indices( index );
                bool active { false };
                bool inactive { false };
                for ( const auto& cell : grid_.cells_around( vertex ) )
                {
                    ( inactive_.contains( cell ) ? inactive : active ) = true;
                }
                if ( active )
                {
                    value_nodes_.push_back( vertex );
                    if ( !inactive && !grid_.is_vertex_on_border( vertex ) )
                    {
                        computation_nodes_.push_back( vertex );
                    }
                }
            }
        }

        void compute_border_derivatives()
        {
            border_.clear();
            // 4 directions in 2D and 13 in 3D, the ranges derivative_direction accepts.
            const local_index_t nb_directions = dimension == 2 ? 4 : 13;
            for ( index_t node = 0; node < value_nodes_.size(); node++ )
            {
                const auto& vertex = value_nodes_[node];
                if ( is_computation_node( vertex ) )
                {
                    continue;
                }
                // Directions whose two neighbours are value nodes; entries are keyed by value node
                // index, and nodes with none are left out.
                std::vector< index_t > directions;
                for ( local_index_t d = 0; d < nb_directions; d++ )
                {
                    if ( neighbours_are_value_nodes( vertex, d ) )
                    {
                        directions.push_back( d );
                    }
                }
                if ( !directions.empty() )
                {
                    border_.emplace( node, std::move( directions ) );
                }
            }
        }

        // Steps once from the vertex along each nonzero axis of the direction, forward for plus
        // and backward for minus; for (1, -1) from (2, 1), plus is (3, 0) and minus (1, 2). A step
        // off the grid on any axis means no derivative.
        bool neighbours_are_value_nodes(
            const Vertex& vertex, local_index_t direction ) const
        {
            const auto& steps
                = quarn::internal::derivative_direction< dimension >(
                    direction );
            // Optional, so a step off the grid is seen as an empty value.
            std::optional< Vertex > minus { vertex };
            std::optional< Vertex > plus { vertex };
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                if ( steps[axis] == 0 )
                {
                    continue;
                }
                const bool forward = steps[axis] > 0;
                plus = forward ? grid_.next_vertex( *plus, axis )
                               : grid_.previous_vertex( *plus, axis );
                minus = forward ? grid_.previous_vertex( *minus, axis )
                                : grid_.next_vertex( *minus, axis );
                if ( !plus || !minus )
                {
                    return false;
                }
            }
            return is_value_node( *plus ) && is_value_node( *minus );
        }

        // The grid is only used for geometry queries; the oracle keeps its own inactive set and
        // numbering.
        const ComputationGrid< dimension >& grid_;
        CellsSet inactive_;
        std::vector< Vertex > value_nodes_;
        std::vector< Vertex > computation_nodes_;
        typename ComputationGrid< dimension >::BorderDerivatives border_;
    };

    template < index_t dimension >
    void compare_with_literal_rules( std::mt19937& random, index_t max_cells )
    {
        // 1 to max_cells cells per axis, so grids one cell thick, without interior vertex, also
        // occur.
        std::uniform_int_distribution< index_t > size { 1, max_cells };
        std::array< index_t, dimension > cells_number;
        std::array< double, dimension > cells_length;
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            cells_number[axis] = size( random );
            cells_length[axis] = 1.;
        }
        ComputationGrid< dimension > grid { Point< dimension > {}, cells_number,
            cells_length };
        LiteralNumbering< dimension > literal { grid };
        literal.expect_same_as( grid );
        // The chance to pick each cell is itself drawn between 0.02 and 0.3, giving both light and
        // heavy inactivations.
        std::bernoulli_distribution pick { std::uniform_real_distribution<> {
            0.02, 0.3 }( random ) };
        // Two changes in a row check the rules on a grid that is already inactivated too.
        for ( int change = 0; change < 2; change++ )
        {
            typename ComputationGrid< dimension >::CellsSet cells;
            for ( index_t index = 0; index < grid.nb_cells(); index++ )
            {
                if ( pick( random ) )
                {
                    cells.insert( grid.cell_indices( index ) );
                }
            }
            // With equal chance, a change is a direct inactivation or a flood fill stopped by the
            // picked cells; both sides get the same cells.
            if ( std::bernoulli_distribution { 0.5 }( random ) )
            {
                grid.set_inactive_cells( cells );
                literal.set_inactive_cells( cells );
            }
            else
            {
                grid.inactivate_cells_outside_voi( cells );
                literal.inactivate_cells_outside_voi( cells );
            }
            literal.expect_same_as( grid );
        }
    }
} // namespace

TEST( ComputationGrid, AgreesWithTheLiteralRulesOnRandomGrids )
{
    // A fixed seed makes every run draw the same grids.
    std::mt19937 random { 20261212 };
    for ( int trial = 0; trial < 150; trial++ )
    {
        SCOPED_TRACE( trial );
        compare_with_literal_rules< 2 >( random, 12 );
        compare_with_literal_rules< 3 >( random, 6 );
        // Stops after the first failing trial so its failures are not repeated.
        if ( HasFailure() )
        {
            break;
        }
    }
}
