/*
 * Tests the index arithmetic of GridIndexing. Per-axis indices and flat indices are converted both
 * ways for cells and for vertices, with axis 0 varying fastest. The tests also cover stepping
 * through every index in flat order, containment and border tests, the numbering of a cell's
 * corners by bits, and the cells visited around a vertex. Most tests read the shared UNEVEN grid,
 * which is const.
 */
#include <corvane/mesh/grid_indexing.hpp>

#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using quarn::GridIndexing;
using quarn::index_t;
using quarn::local_index_t;
using quarn::NO_LID;

namespace
{
    using Indices3 = GridIndexing< 3 >::Indices;

    // 3 x 2 x 4 cells: no two axes alike, so a swapped axis shows.
    const GridIndexing< 3 > UNEVEN { { 3, 2, 4 } };
} // namespace

TEST( GridIndexing, StridesAndCountsFollowAxisZeroFastest )
{
    // The cell count is 3 * 2 * 4 = 24. There is one more vertex than cells along each axis, which
    // gives 4, 3 and 5 vertices.
    EXPECT_EQ( UNEVEN.nb_cells(), 24 );
    EXPECT_EQ( UNEVEN.nb_vertices(), 4 * 3 * 5 );
    EXPECT_THAT( UNEVEN.vertices_number(), testing::ElementsAre( 4, 3, 5 ) );
    // Each stride is the product of the counts on the lower axes. Cell strides are 1, 3 and 3 * 2
    // = 6. Vertex strides are 1, 4 and 4 * 3 = 12.
    const std::vector< std::pair< index_t, index_t > > strides { { 1, 1 },
        { 3, 4 }, { 6, 12 } };
    for ( local_index_t axis = 0; axis < 3; axis++ )
    {
        EXPECT_EQ( UNEVEN.cell_stride( axis ), strides[axis].first );
        EXPECT_EQ( UNEVEN.vertex_stride( axis ), strides[axis].second );
    }
    // Cell (2, 1, 3) is the last cell: 2 + 3 + 18 = 23.
    EXPECT_EQ( UNEVEN.cell_index( { 2, 1, 3 } ), 2 + 3 * 1 + 6 * 3 );
    // The far corner is 3 + 4 * 2 + 12 * 4 = 59, which is the last of 60 vertices.
    EXPECT_EQ( UNEVEN.vertex_index( { 3, 2, 4 } ), UNEVEN.nb_vertices() - 1 );
}

TEST( GridIndexing, FlatOrderWalkAndSplitAgreeWithFlatIndices )
{
    // next_cell_indices steps like an odometer with axis 0 fastest, so after k steps the indices
    // must equal cell_indices(k).
    Indices3 cell {};
    for ( index_t flat = 0; flat < UNEVEN.nb_cells(); flat++ )
    {
        ASSERT_EQ( UNEVEN.cell_indices( flat ), cell ) << flat;
        ASSERT_EQ( UNEVEN.cell_index( cell ), flat );
        ASSERT_TRUE( UNEVEN.contains_cell( cell ) );
        UNEVEN.next_cell_indices( cell );
    }
    // After 24 steps the counter rolls past (2, 1, 3) back to all zeros.
    EXPECT_EQ( cell, ( Indices3 { 0, 0, 0 } ) ) << "wraps after the last";

    Indices3 vertex {};
    for ( index_t flat = 0; flat < UNEVEN.nb_vertices(); flat++ )
    {
        ASSERT_EQ( UNEVEN.vertex_indices( flat ), vertex ) << flat;
        ASSERT_EQ( UNEVEN.vertex_index( vertex ), flat );
        ASSERT_TRUE( UNEVEN.contains_vertex( vertex ) );
        UNEVEN.next_vertex_indices( vertex );
    }
}

TEST( GridIndexing, InsideAndBorderStopAtTheLastCellAndVertex )
{
    // An index equal to the cell count on its axis is outside for cells. It is still inside for
    // vertices, as the next two checks show.
    EXPECT_FALSE( UNEVEN.contains_cell( { 3, 0, 0 } ) );
    EXPECT_FALSE( UNEVEN.contains_cell( { 0, 0, 4 } ) );
    EXPECT_TRUE( UNEVEN.contains_vertex( { 3, 2, 4 } ) );
    EXPECT_FALSE( UNEVEN.contains_vertex( { 3, 3, 4 } ) );

    // (1, 0, 1) touches the border through its 0 on axis 1. (2, 1, 1) touches it through the last
    // cell index on axes 0 and 1.
    EXPECT_TRUE( UNEVEN.is_cell_on_border( { 1, 0, 1 } ) );
    EXPECT_TRUE( UNEVEN.is_cell_on_border( { 2, 1, 1 } ) );
    const GridIndexing< 3 > cube { { 3, 3, 3 } };
    // In a 3 x 3 x 3 cube, (1, 1, 1) is neither first nor last on any axis.
    EXPECT_FALSE( cube.is_cell_on_border( { 1, 1, 1 } ) );
    // A vertex is on the border when an index is 0 or equals the cell count (3). (1, 2, 2) has
    // neither.
    EXPECT_TRUE( cube.is_vertex_on_border( { 1, 1, 3 } ) );
    EXPECT_TRUE( cube.is_vertex_on_border( { 0, 1, 1 } ) );
    EXPECT_FALSE( cube.is_vertex_on_border( { 1, 2, 2 } ) );
}

TEST( GridIndexing, CellCornersByIndicesAndByFlatIndexAgree )
{
    const Indices3 cell { 2, 0, 3 };
    // Bit a of the local number adds 1 on axis a. For example, local 5 = 0b101 gives corner (3, 0,
    // 4).
    for ( local_index_t local = 0; local < 8; local++ )
    {
        const auto corner
            = GridIndexing< 3 >::cell_vertex_indices( cell, local );
        for ( local_index_t axis = 0; axis < 3; axis++ )
        {
            EXPECT_EQ( corner[axis], cell[axis] + ( ( local >> axis ) & 1u ) );
        }
        EXPECT_EQ( UNEVEN.cell_vertex_index( cell, local ),
            UNEVEN.vertex_index( corner ) );
        EXPECT_EQ(
            GridIndexing< 3 >::cell_local_vertex( cell, corner ), local );
    }
    // Two steps away, and one step before the cell (unsigned wrap).
    EXPECT_EQ(
        GridIndexing< 3 >::cell_local_vertex( cell, { 2, 2, 3 } ), NO_LID );
    EXPECT_EQ(
        GridIndexing< 3 >::cell_local_vertex( cell, { 1, 0, 3 } ), NO_LID );
}

// The grid has 2 x 3 cells, so vertex indices run 0..2 and 0..3.
TEST( GridIndexing, CellsAroundAVertexLeaveOutThoseBeyondTheBorder )
{
    // Each row: a vertex of a 2 x 3 grid and the cells around it, in order.
    const GridIndexing< 2 > grid { { 2, 3 } };
    using Indices2 = GridIndexing< 2 >::Indices;
    struct Case
    {
        Indices2 vertex;
        std::vector< Indices2 > cells;
    };
    // An interior vertex has four cells, each corner vertex has one, and a vertex on the side x =
    // 2 has two. Cells come in ascending flat index order.
    const std::vector< Case > cases {
        { { 1, 1 }, { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } } },
        { { 0, 0 }, { { 0, 0 } } },
        { { 2, 3 }, { { 1, 2 } } },
        { { 2, 1 }, { { 1, 0 }, { 1, 1 } } },
    };
    for ( const auto& test_case : cases )
    {
        std::vector< Indices2 > cells;
        grid.for_each_cell_around( test_case.vertex,
            [&]( const Indices2& cell, index_t flat )
            {
                // The flat index handed to the callback must match cell_index, so callers need not
                // recompute it.
                EXPECT_EQ( flat, grid.cell_index( cell ) );
                // The vertex is one of the cell's corners.
                EXPECT_NE( GridIndexing< 2 >::cell_local_vertex(
                               cell, test_case.vertex ),
                    NO_LID );
                cells.push_back( cell );
            } );
        EXPECT_EQ( cells, test_case.cells )
            << test_case.vertex[0] << ", " << test_case.vertex[1];
    }
}
