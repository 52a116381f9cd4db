/*
 * Tests Grid, which lays an origin and per-axis cell lengths over cell and vertex indexing. It
 * also tests LightRegularGrid, whose attribute managers are sized to the cells and vertices. Most
 * tests build the same 3 x 2 x 4 grid from uneven_grid, where counts and lengths differ on every
 * axis, so an axis mix-up changes the results. The checks cover rejected definitions, flat index
 * order, stepping, borders, corner numbering, cells around a vertex or holding a point, conversion
 * to and from grid coordinates, clamping of the closest vertex, and moves.
 */
#include <corvane/mesh/grid.hpp>
#include <corvane/mesh/light_regular_grid.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using quarn::Grid;
using quarn::index_t;
using quarn::local_index_t;
using quarn::NO_LID;
using quarn::Point;

namespace
{
    using Cell2 = Grid< 2 >::CellIndices;
    using Cell3 = Grid< 3 >::CellIndices;

    // Copies the cells listed by cells_around into a vector, so gmock matchers and == can compare
    // them element by element.
    template < index_t dimension >
    std::vector< std::array< index_t, dimension > > as_vector(
        const typename Grid< dimension >::CellsAroundVertex& cells )
    {
        return { cells.begin(), cells.end() };
    }

    // A 3 x 2 x 4 grid with uneven cells away from the origin.
    Grid< 3 > uneven_grid()
    {
        // The far corner is origin + count * length: (1 + 1.5, -2 + 4, 0.5 + 1) = (2.5, 2, 1.5).
        // The Geometry test checks this.
        return Grid< 3 > { Point< 3 > { { 1., -2., 0.5 } }, { 3, 2, 4 },
            { 0.5, 2., 0.25 } };
    }
} // namespace

// Each case must throw a CorvaneException whose message starts with "[Grid] ", and any grid that
// builds records a failure. The cases are: a zero cell count on either axis; a zero, negative, NaN
// or infinite length; 70000 x 70000 cells, which is 4.9e9 cells; and a NaN or infinite origin
// coordinate.
TEST( Grid, RejectsInvalidDefinitions )
{
    const auto nan = std::numeric_limits< double >::quiet_NaN();
    const auto infinity = std::numeric_limits< double >::infinity();
    struct Case
    {
        std::array< index_t, 2 > cells_number;
        std::array< double, 2 > cells_length;
        // Cases that give no origin keep the default point.
        Point< 2 > origin {};
    };
    const std::vector< Case > cases { { { 0, 3 }, { 1., 1. } },
        { { 3, 0 }, { 1., 1. } }, { { 2, 2 }, { 0., 1. } },
        { { 2, 2 }, { 1., -1. } }, { { 2, 2 }, { nan, 1. } },
        { { 2, 2 }, { 1., infinity } }, { { 70000, 70000 }, { 1., 1. } },
        { { 2, 2 }, { 1., 1. }, Point< 2 > { { nan, 0. } } },
        { { 2, 2 }, { 1., 1. }, Point< 2 > { { 0., -infinity } } } };
    for ( const auto& test_case : cases )
    {
        try
        {
            Grid< 2 > grid { test_case.origin, test_case.cells_number,
                test_case.cells_length };
            ADD_FAILURE() << "accepted " << test_case.cells_number[0] << " x "
                          << test_case.cells_number[1] << " cells of "
                          << test_case.cells_length[0] << " x "
                          << test_case.cells_length[1];
        }
        catch ( const quarn::CorvaneException& error )
        {
            EXPECT_THAT( error.what(), ::testing::StartsWith( "[Grid] " ) );
        }
    }
}

TEST( Grid, CountsAndFlatIndicesRunFastestAlongAxisZero )
{
    const auto grid = uneven_grid();
    EXPECT_EQ( grid.nb_cells(), 24 );
    EXPECT_EQ( grid.nb_grid_vertices(), 4 * 3 * 5 );
    EXPECT_EQ( grid.nb_cells_in_direction( 2 ), 4 );
    EXPECT_EQ( grid.nb_vertices_in_direction( 1 ), 3 );

    // Cell strides are 1, 3 and 6.
    EXPECT_EQ( grid.cell_index( { 1, 0, 0 } ), 1 );
    EXPECT_EQ( grid.cell_index( { 0, 1, 0 } ), 3 );
    EXPECT_EQ( grid.cell_index( { 0, 0, 1 } ), 6 );
    // Vertex strides are 1, 4 and 12, so (3, 2, 4) maps to 3 + 8 + 48 = 59.
    EXPECT_EQ( grid.vertex_index( { 0, 1, 0 } ), 4 );
    EXPECT_EQ( grid.vertex_index( { 3, 2, 4 } ), 59 );

    // Every flat index must survive the round trip through per-axis indices.
    for ( index_t cell = 0; cell < grid.nb_cells(); cell++ )
    {
        EXPECT_EQ( grid.cell_index( grid.cell_indices( cell ) ), cell );
    }
    for ( index_t vertex = 0; vertex < grid.nb_grid_vertices(); vertex++ )
    {
        EXPECT_EQ( grid.vertex_index( grid.vertex_indices( vertex ) ), vertex );
    }
}

TEST( Grid, StepsAlongAnAxisStopAtTheEnds )
{
    const auto grid = uneven_grid();
    // A step returns a value that tests false past the ends. Vertex index 3 is the last on axis 0,
    // and 0 is the first on axis 2.
    EXPECT_EQ( grid.next_vertex( { 2, 1, 1 }, 0 ),
        ( std::array< index_t, 3 > { 3, 1, 1 } ) );
    EXPECT_FALSE( grid.next_vertex( { 3, 1, 1 }, 0 ) );
    EXPECT_EQ( grid.previous_vertex( { 3, 1, 1 }, 2 ),
        ( std::array< index_t, 3 > { 3, 1, 0 } ) );
    EXPECT_FALSE( grid.previous_vertex( { 3, 1, 0 }, 2 ) );

    // Cells end one index before vertices. The last cell is 3 on axis 2 and 1 on axis 1, so
    // stepping up from (0, 1, 0) along axis 1 gives nothing.
    EXPECT_EQ( grid.next_cell( { 0, 0, 2 }, 2 ), ( Cell3 { 0, 0, 3 } ) );
    EXPECT_FALSE( grid.next_cell( { 0, 0, 3 }, 2 ) );
    EXPECT_FALSE( grid.next_cell( { 0, 1, 0 }, 1 ) );
    EXPECT_EQ( grid.previous_cell( { 2, 1, 0 }, 1 ), ( Cell3 { 2, 0, 0 } ) );
    EXPECT_FALSE( grid.previous_cell( { 2, 0, 0 }, 1 ) );
}

TEST( Grid, BorderTests )
{
    const auto grid = uneven_grid();
    // A vertex is on the border when an index is 0 or equals the cell count. (1, 1, 4) meets this
    // on axis 2, while (1, 1, 3) does not on any axis.
    EXPECT_TRUE( grid.is_vertex_on_border( { 0, 1, 1 } ) );
    EXPECT_TRUE( grid.is_vertex_on_border( { 1, 1, 4 } ) );
    EXPECT_FALSE( grid.is_vertex_on_border( { 1, 1, 3 } ) );
    // Every cell of a grid two cells thick touches the border.
    EXPECT_TRUE( grid.is_cell_on_border( { 1, 1, 1 } ) );
    // With three cells per axis, the middle cell (1, 1) touches no border, but (2, 1) is in the
    // last column.
    const Grid< 2 > wide { Point< 2 > {}, { 3, 3 }, { 1., 1. } };
    EXPECT_FALSE( wide.is_cell_on_border( { 1, 1 } ) );
    EXPECT_TRUE( wide.is_cell_on_border( { 2, 1 } ) );
}

TEST( Grid, LocalVertexBitsOffsetAlongTheirAxis )
{
    const auto grid = uneven_grid();
    // For example, local 6 = 0b110 gives corner (1, 0 + 1, 2 + 1) = (1, 1, 3).
    const Cell3 cell { 1, 0, 2 };
    const auto vertices = grid.cell_vertices( cell );
    for ( local_index_t local = 0; local < 8; local++ )
    {
        const std::array< index_t, 3 > expected { 1u + ( local & 1u ),
            0u + ( ( local >> 1 ) & 1u ), 2u + ( ( local >> 2 ) & 1u ) };
        EXPECT_EQ( vertices[local], expected );
        EXPECT_EQ( grid.cell_vertex_indices( cell, local ), expected );
        EXPECT_EQ( grid.cell_local_vertex( cell, expected ), local );
    }
    // (0, 0, 2) lies one step before the cell on axis 0, and (3, 0, 2) lies two steps past it, so
    // neither is a corner.
    EXPECT_EQ( grid.cell_local_vertex( cell, { 0, 0, 2 } ), NO_LID );
    EXPECT_EQ( grid.cell_local_vertex( cell, { 3, 0, 2 } ), NO_LID );
}

TEST( Grid, CellsAroundAVertexIn2D )
{
    // Vertices run 0..3 by 0..2. (3, 1) is on the side x = 3, (2, 0) is on the bottom side, and
    // (0, 2) is the top-left corner.
    const Grid< 2 > grid { Point< 2 > {}, { 3, 2 }, { 1., 1. } };
    // Interior: the full list, local vertex 3, 2, 1, 0 in turn.
    EXPECT_THAT( as_vector< 2 >( grid.cells_around( { 1, 1 } ) ),
        ::testing::ElementsAre(
            Cell2 { 0, 0 }, Cell2 { 1, 0 }, Cell2 { 0, 1 }, Cell2 { 1, 1 } ) );
    // Border and corner: the missing cells are left out.
    EXPECT_THAT( as_vector< 2 >( grid.cells_around( { 3, 1 } ) ),
        ::testing::ElementsAre( Cell2 { 2, 0 }, Cell2 { 2, 1 } ) );
    EXPECT_THAT( as_vector< 2 >( grid.cells_around( { 2, 0 } ) ),
        ::testing::ElementsAre( Cell2 { 1, 0 }, Cell2 { 2, 0 } ) );
    EXPECT_THAT( as_vector< 2 >( grid.cells_around( { 0, 2 } ) ),
        ::testing::ElementsAre( Cell2 { 0, 1 } ) );
}

TEST( Grid, CellsAroundAVertexIn3D )
{
    const auto grid = uneven_grid();
    // An interior vertex has eight cells, listed in flat cell order with axis 0 fastest.
    EXPECT_THAT( as_vector< 3 >( grid.cells_around( { 1, 1, 1 } ) ),
        ::testing::ElementsAre( Cell3 { 0, 0, 0 }, Cell3 { 1, 0, 0 },
            Cell3 { 0, 1, 0 }, Cell3 { 1, 1, 0 }, Cell3 { 0, 0, 1 },
            Cell3 { 1, 0, 1 }, Cell3 { 0, 1, 1 }, Cell3 { 1, 1, 1 } ) );
    // (3, 0, 4) is a grid corner, so only the last cell on axes 0 and 2 holds it.
    EXPECT_THAT( as_vector< 3 >( grid.cells_around( { 3, 0, 4 } ) ),
        ::testing::ElementsAre( Cell3 { 2, 0, 3 } ) );

    // Everywhere: each listed cell holds the vertex, with strictly
    // decreasing local vertex numbers, and none is missing.
    for ( index_t index = 0; index < grid.nb_grid_vertices(); index++ )
    {
        const auto vertex = grid.vertex_indices( index );
        // Per axis, a cell before the vertex exists when its index is above 0, and a cell after it
        // exists when its index is below the cell count. The expected count is the product: for
        // example, vertex (0, 1, 4) gives 1 * 2 * 1 = 2.
        index_t expected_count { 1 };
        for ( local_index_t axis = 0; axis < 3; axis++ )
        {
            expected_count *= ( vertex[axis] > 0 ? 1 : 0 )
                + ( vertex[axis] < grid.nb_cells_in_direction( axis ) ? 1 : 0 );
        }
        const auto cells = grid.cells_around( vertex );
        ASSERT_EQ( cells.size(), expected_count );
        // Starting above 7, the largest local number, lets the first cell pass the strict
        // decrease.
        int previous_local { 8 };
        for ( const auto& cell : cells )
        {
            const int local = grid.cell_local_vertex( cell, vertex );
            ASSERT_NE( local, NO_LID );
            // Ascending cell order puts first the cell that holds the vertex as its highest
            // corner. The local numbers therefore fall.
            EXPECT_LT( local, previous_local );
            previous_local = local;
        }
    }
}

TEST( Grid, CellsContainingAPoint )
{
    // Cell lengths of 0.1 make face coordinates inexact in binary.
    const Grid< 2 > grid { Point< 2 > { { 0.1, 0.2 } }, { 4, 3 },
        { 0.1, 0.1 } };
    struct Case
    {
        Point< 2 > point;
        std::vector< Cell2 > cells;
    };
    // Grid coordinates are (x - 0.1) / 0.1 and (y - 0.2) / 0.1. For example, (0.25, 0.33) maps to
    // (1.5, 1.3), inside cell (1, 1). The grid spans [0.1, 0.5] x [0.2, 0.5], so (0.5, 0.5) is its
    // far corner, and 0.09 and 0.51 lie just outside. A NaN coordinate lies in no cell.
    const std::vector< Case > cases {
        { Point< 2 > { { 0.25, 0.33 } }, { { 1, 1 } } },
        // On the face between (2, 0) and (3, 0), computed with rounding.
        { Point< 2 > { { 0.1 + 3 * 0.1, 0.25 } }, { { 2, 0 }, { 3, 0 } } },
        { Point< 2 > { { 0.32, 0.2 + 2 * 0.1 } }, { { 2, 1 }, { 2, 2 } } },
        // A corner shared by four cells, in cell index order.
        { Point< 2 > { { 0.3, 0.4 } },
            { { 1, 1 }, { 2, 1 }, { 1, 2 }, { 2, 2 } } },
        // On the grid's own border and corner.
        { Point< 2 > { { 0.1, 0.25 } }, { { 0, 0 } } },
        { Point< 2 > { { 0.5, 0.5 } }, { { 3, 2 } } },
        { Point< 2 > { { 0.5, 0.4 } }, { { 3, 1 }, { 3, 2 } } },
        // Outside.
        { Point< 2 > { { 0.09, 0.3 } }, {} },
        { Point< 2 > { { 0.3, 0.51 } }, {} },
        { Point< 2 > { { std::nan( "" ), 0.3 } }, {} },
    };
    for ( const auto& test_case : cases )
    {
        EXPECT_EQ(
            as_vector< 2 >( grid.cells( test_case.point ) ), test_case.cells )
            << test_case.point.string();
        // contains must agree with whether any cell holds the point.
        EXPECT_EQ( grid.contains( test_case.point ), !test_case.cells.empty() )
            << test_case.point.string();
    }
}

TEST( Grid, CellsAroundA3DCornerPoint )
{
    const auto grid = uneven_grid();
    // A grid vertex's point must give the same cells, in the same order, as cells_around with its
    // indices.
    const auto corner = grid.grid_point( { 1, 1, 2 } );
    EXPECT_EQ( as_vector< 3 >( grid.cells( corner ) ),
        as_vector< 3 >( grid.cells_around( { 1, 1, 2 } ) ) );
    // A barycenter lies strictly inside one cell, so no neighbour is listed.
    const auto centre = grid.cell_barycenter( { 2, 1, 3 } );
    EXPECT_THAT( as_vector< 3 >( grid.cells( centre ) ),
        ::testing::ElementsAre( Cell3 { 2, 1, 3 } ) );
}

TEST( Grid, Geometry )
{
    const auto grid = uneven_grid();
    EXPECT_EQ( grid.origin(), ( Point< 3 > { { 1., -2., 0.5 } } ) );
    EXPECT_EQ( grid.cell_length_in_direction( 1 ), 2. );
    EXPECT_DOUBLE_EQ( grid.cell_size(), 0.25 );
    // (1 + 2 * 0.5, -2 + 1 * 2, 0.5 + 4 * 0.25) = (2, 0, 1.5).
    EXPECT_EQ(
        grid.grid_point( { 2, 1, 4 } ), ( Point< 3 > { { 2., 0., 1.5 } } ) );
    // The centre of cell (0, 1, 3) is the origin plus (0.5, 1.5, 3.5) times the lengths: (1.25, 1,
    // 1.375).
    EXPECT_EQ( grid.cell_barycenter( { 0, 1, 3 } ),
        ( Point< 3 > { { 1.25, 1., 1.375 } } ) );
    const auto box = grid.grid_bounding_box();
    EXPECT_EQ( box.min(), ( Point< 3 > { { 1., -2., 0.5 } } ) );
    EXPECT_EQ( box.max(), ( Point< 3 > { { 2.5, 2., 1.5 } } ) );

    // Cell c spans [c_a, c_a + 1] in grid coordinates.
    const auto& system = grid.grid_coordinate_system();
    // The centre of cell (2, 0, 1) sits at 2.5, 0.5, 1.5 in grid coordinates. inexact_equal allows
    // for rounding in the conversion.
    const auto coordinates
        = system.coordinates( grid.cell_barycenter( { 2, 0, 1 } ) );
    EXPECT_TRUE( coordinates.inexact_equal( Point< 3 > { { 2.5, 0.5, 1.5 } } ) )
        << coordinates.string();
    // Grid coordinates equal to the cell counts map to the box's far corner.
    EXPECT_TRUE( system.global_coordinates( Point< 3 > { { 3., 2., 4. } } )
                     .inexact_equal( box.max() ) );
}

TEST( Grid, ClosestVertexIsClampedToTheGrid )
{
    const auto grid = uneven_grid();
    using Vertex = Grid< 3 >::VertexIndices;
    // Grid coordinates are (0.7 / 0.5, 1.1 / 2, 0.3 / 0.25) = (1.4, 0.55, 1.2), which round to (1,
    // 1, 1).
    EXPECT_EQ( grid.closest_vertex( Point< 3 > { { 1.7, -0.9, 0.8 } } ),
        ( Vertex { 1, 1, 1 } ) );
    // Grid coordinates are (-12, 6, 0.4). The first two are clamped to 0 and 2, and 0.4 rounds to
    // 0.
    EXPECT_EQ( grid.closest_vertex( Point< 3 > { { -5., 10., 0.6 } } ),
        ( Vertex { 0, 2, 0 } ) );
    // Grid coordinates are (16, -3.5, 34), which clamp to the far or near end on each axis: (3, 0,
    // 4).
    EXPECT_EQ( grid.closest_vertex( Point< 3 > { { 9., -9., 9. } } ),
        ( Vertex { 3, 0, 4 } ) );
}

TEST( Grid, MoveKeepsTheGrid )
{
    auto grid = uneven_grid();
    // The moved-from grid is assigned again below, so both the move constructor and move
    // assignment run.
    Grid< 3 > moved { std::move( grid ) };
    EXPECT_EQ( moved.nb_cells(), 24 );
    grid = std::move( moved );
    EXPECT_EQ( grid.cell_length_in_direction( 2 ), 0.25 );
}

TEST( LightRegularGrid, AttributeManagersAreSizedToTheGrid )
{
    // 4 x 2 cells give 8 cell elements, and 5 x 3 vertices give 15 vertex elements.
    quarn::LightRegularGrid< 2 > grid { Point< 2 > {}, { 4, 2 }, { 1., 1. } };
    EXPECT_EQ( grid.cell_attribute_manager().nb_elements(), 8 );
    EXPECT_EQ( grid.grid_vertex_attribute_manager().nb_elements(), 15 );

    auto flags
        = grid.cell_attribute_manager()
              .find_or_create_attribute< quarn::VariableAttribute, bool >(
                  "flag", false );
    flags->set_value( 7, true );
    // The cell attribute and its value at cell 7 must survive the move. Other cells keep the
    // default false.
    quarn::LightRegularGrid< 2 > moved { std::move( grid ) };
    const auto found
        = moved.cell_attribute_manager().find_attribute< bool >( "flag" );
    EXPECT_TRUE( found->value( 7 ) );
    EXPECT_FALSE( found->value( 6 ) );
    EXPECT_EQ( moved.nb_grid_vertices(), 15 );
}
