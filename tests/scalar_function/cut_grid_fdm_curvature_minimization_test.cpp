/*
 * Checks the cut-grid curvature minimization in two ways: by comparing the rows it writes,
 * coefficient by coefficient, with rows built by hand from grid queries, and by comparing its
 * solved node values with the regular solver's or with a known faulted function.
 * InspectableCutGridSolver opens the library's implementation, so that a test can call one row
 * writer directly or assemble the whole system into a map of rows. capture collects what one
 * writer sends to its sink, and expect_same_row compares the result entry by entry. The grids are
 * a vertical-fault fixture, planar-fault grids whose fault misses the grid, and scripted grids
 * whose cuts, ghosts and corners a test sets by hand. Several tests change the grid after building
 * the solver, and their expectations assume the row writers see those changes.
 */
#include <quarn/numerics/scalar_function/cut_grid_fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception_message.hpp>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/sorted_keys.hpp>
#include <quarn/numerics/core/grid_shape_functions.hpp>
#include <quarn/numerics/core/linear_solver_system.hpp>

#include <cut_grid_fdm_curvature_minimization_impl.hpp>

#include "planar_fault_cut_grid.hpp"
#include "random_value_points.hpp"
#include "scripted_cut_grid.hpp"
#include "vertical_fault_grid.hpp"

using quarn::ComputationGrid;
using quarn::CorvaneException;
using quarn::CutGrid;
using quarn::CutGridFDMCurvatureMinimization;
using quarn::DataConstraintsManager;
using quarn::FDMCurvatureMinimization;
using quarn::index_t;
using quarn::local_index_t;
using quarn::PlanarFault;
using quarn::PlanarFaultCutGrid;
using quarn::Point;
using quarn::Vector;
// The shared cut-grid fixtures and exception_message.
using namespace quarn::test;

namespace
{
    // (column, value) in the order written.
    using Row = std::vector< std::pair< index_t, double > >;

    // The library's cut-grid solver, its rows and the system it assembles
    // made visible.
    template < index_t dimension >
    class InspectableCutGridSolver
        : public quarn::detail::CutGridFDMCurvatureMinimizationImpl< dimension >
    {
        using Base
            = quarn::detail::CutGridFDMCurvatureMinimizationImpl< dimension >;

    public:
        using Base::Base;
        using Base::rows;

        // Row -> its coefficients in the order written, as assembled before
        // the solve.
        std::map< index_t, Row > assembled_rows()
        {
            // A bound above the rows that any case here writes.
            constexpr index_t MORE_ROWS_THAN_WRITTEN { 10000 };
            // The system is created before assembly writes into it. The bound only has to exceed
            // the highest row index written; a row that gets no coefficient never appears in the
            // returned map.
            this->linear_solver().create_system( MORE_ROWS_THAN_WRITTEN );
            this->assemble_contributions();
            std::map< index_t, Row > rows;
            // Coefficients are grouped under their row in the order the system lists them, so a
            // column written twice to one row stays as two entries rather than being summed.
            for ( const auto& coefficient :
                quarn::detail::linear_solver_system( this->linear_solver() )
                    .coefficients )
            {
                rows[coefficient.row].emplace_back(
                    coefficient.column, coefficient.value );
            }
            return rows;
        }
    };

    // The row that `write( sink )` writes, with the result it returns.
    template < typename Write >
    std::pair< Row, bool > capture( Write&& write )
    {
        // The sink drops the row index, so entries from every row a writer touches land in one
        // Row, in the order they are sent. The bool is whatever the writer returns, which the
        // tests read as whether a row was written.
        Row row;
        const bool written
            = write( [&row]( index_t, index_t column, double value )
                { row.emplace_back( column, value ); } );
        return { row, written };
    }

    // Entry order matters: entry i must have exactly the same column and a value within 1e-14, so
    // the same terms in another order fail. Because the size check is an ASSERT, the helper
    // returns before it indexes past the shorter row.
    void expect_same_row( const Row& actual, const Row& expected )
    {
        ASSERT_EQ( actual.size(), expected.size() );
        for ( std::size_t i = 0; i < actual.size(); ++i )
        {
            EXPECT_EQ( actual[i].first, expected[i].first ) << "entry " << i;
            EXPECT_NEAR( actual[i].second, expected[i].second, 1e-14 )
                << "entry " << i;
        }
    }

    // One point at 0.5 on the first axis and 0 on the others, with value 1 and weight 1. That is
    // enough for a solver to be built, and the forwarding test shows that building one without
    // data throws.
    template < index_t dimension >
    DataConstraintsManager< dimension > one_point_data()
    {
        DataConstraintsManager< dimension > data;
        Point< dimension > point;
        point.set_value( 0, 0.5 );
        data.add_data_point( point, 1., 1. );
        return data;
    }

} // namespace

TEST( CutGridFDMCurvatureMinimization, StencilNodesStayOnTheSideOfTheCentre )
{
    auto grid = vertical_fault_grid();
    const auto data = one_point_data< 2 >();
    InspectableCutGridSolver< 2 > solver { grid, data };
    const std::array< int, 2 > along_x { 1, 0 };
    const std::array< int, 2 > along_y { 0, 1 };
    const std::array< int, 2 > up { 1, 1 };
    const std::array< int, 2 > down { 1, -1 };
    // vertex is the centre, direction is a step in grid indices, and expected holds the nodes at
    // distances 0, 1 and 2, that is at vertex - direction, vertex and vertex + direction, as seen
    // from the centre's side.
    const struct
    {
        std::array< index_t, 2 > vertex;
        std::array< int, 2 > direction;
        std::array< index_t, 3 > expected;
    } cases[] = {
        // Side 0 next to the cut: the forward node is a ghost.
        { { 1, 2 }, along_x,
            { regular_at( 0, 2 ), regular_at( 1, 2 ), ghost_at( 2, 2 ) } },
        { { 2, 2 }, along_x,
            { ghost_at( 1, 2 ), regular_at( 2, 2 ), regular_at( 3, 2 ) } },
        { { 1, 2 }, along_y,
            { regular_at( 1, 1 ), regular_at( 1, 2 ), regular_at( 1, 3 ) } },
        { { 2, 2 }, up,
            { ghost_at( 1, 1 ), regular_at( 2, 2 ), regular_at( 3, 3 ) } },
        { { 1, 2 }, down,
            { regular_at( 0, 3 ), regular_at( 1, 2 ), ghost_at( 2, 1 ) } },
        // A border value node on the upper border: its cells lie one past
        // the last along y.
        { { 2, 4 }, along_x,
            { ghost_at( 1, 4 ), regular_at( 2, 4 ), regular_at( 3, 4 ) } },
    };
    for ( const auto& c : cases )
    {
        for ( local_index_t distance = 0; distance < 3; ++distance )
        {
            EXPECT_EQ( solver.rows().surrounding_value_node_id(
                           c.vertex, c.direction, distance ),
                c.expected[distance] )
                << c.vertex[0] << " " << c.vertex[1] << " distance "
                << int { distance };
        }
    }

    // A derived grid that cannot supply the node.
    ScriptedCutGrid< 2 > scripted { { 4, 4 } };
    // A duplicate copied from the regular cell (1, 2), with corner 1 emptied. Corners are numbered
    // with x varying first, so corner 1 is vertex (2, 2), the node two steps along x from (1, 2).
    // Looking it up dereferences an empty optional, and no id is returned.
    ScriptedCutGrid< 2 >::Cut cut;
    cut.duplicates.push_back( scripted.regular_duplicate( { 1, 2 } ) );
    cut.duplicates[0].corners[1].reset();
    scripted.cuts[{ 1, 2 }] = cut;
    InspectableCutGridSolver< 2 > scripted_solver { scripted, data };
    EXPECT_THROW(
        std::ignore = scripted_solver.rows().surrounding_value_node_id(
            { 1, 2 }, along_x, 2 ),
        std::bad_optional_access );
}

TEST( CutGridFDMCurvatureMinimization, CurvatureRowsOfAnUncutGridAreRegular )
{
    // The fault lies beyond the grid: nothing is cut.
    PlanarFaultCutGrid< 2 > grid { Point< 2 > {}, { 2, 2 }, { 1., 1. },
        PlanarFault< 2 > {
            Point< 2 > { { 5., 0. } }, Vector< 2 > { { 1., 0. } } } };
    // Five points at y = 0.5, from x = 0 to 1.2, valued 1.
    DataConstraintsManager< 2 > data;
    for ( int i = 0; i < 5; ++i )
    {
        data.add_data_point( Point< 2 > { { 0.3 * i, 0.5 } }, 1., 1. );
    }
    InspectableCutGridSolver< 2 > solver { grid, data };
    // On this 2 by 2 grid the vertices are numbered x first, so vertex (i, j) is node i + 3 j, and
    // the centre (1, 1) is node 4. Its four rows come first: along x, along y, and the two
    // diagonals.
    const auto written = solver.assembled_rows();
    const auto w = solver.node_weight();
    // The axis rows are w, -2w, w. The diagonal rows, (0, 4, 8) and (6, 4, 2), carry half of those
    // coefficients.
    const std::vector< Row > centre {
        { { 3, w }, { 4, -2 * w }, { 5, w } },
        { { 1, w }, { 4, -2 * w }, { 7, w } },
        { { 0, w / 2 }, { 4, -w }, { 8, w / 2 } },
        { { 6, w / 2 }, { 4, -w }, { 2, w / 2 } },
    };
    for ( index_t row = 0; row < 4; ++row )
    {
        expect_same_row( written.at( row ), centre[row] );
    }
    // Edge-middle vertices, one row each along their edge, in any order.
    std::vector< Row > border;
    // Rows 4 to 7 belong to the edge-middle nodes 1, 3, 5 and 7; the corner nodes get no curvature
    // row.
    for ( index_t row = 4; row < 8; ++row )
    {
        border.push_back( written.at( row ) );
    }
    // Sorting Rows compares them pair by pair, so the expected list below is written in that
    // sorted order and the check no longer depends on which edge the solver wrote first.
    std::sort( border.begin(), border.end() );
    const std::vector< Row > expected_border {
        { { 0, w }, { 1, -2 * w }, { 2, w } },
        { { 0, w }, { 3, -2 * w }, { 6, w } },
        { { 2, w }, { 5, -2 * w }, { 8, w } },
        { { 6, w }, { 7, -2 * w }, { 8, w } },
    };
    for ( std::size_t i = 0; i < border.size(); ++i )
    {
        expect_same_row( border[i], expected_border[i] );
    }
}

TEST( CutGridFDMCurvatureMinimization, DataRowsOfAnUncutGridAreRegular )
{
    PlanarFaultCutGrid< 2 > grid { Point< 2 > { { -1., 0.5 } }, { 5, 4 },
        { 0.5, 1. },
        PlanarFault< 2 > {
            Point< 2 > { { 5., 0. } }, Vector< 2 > { { 1., 0.3 } } } };
    DataConstraintsManager< 2 > data;
    data.add_data_point( Point< 2 > { { -0.2, 1.7 } }, 1., 2. ); // in a cell
    data.add_data_point( Point< 2 > { { 0., 2.1 } }, 1., 1. ); // on a side
    data.add_data_point( Point< 2 > { { 0.5, 2.5 } }, 1., 3. ); // on a vertex
    InspectableCutGridSolver< 2 > solver { grid, data };
    // For each point, the expected row visits every cell that holds it, and each cell's four
    // corners with their shape values. The point's weight is split equally among those cells, so
    // the point on a side gives two halves and the point on a vertex four quarters.
    for ( index_t p = 0; p < 3; ++p )
    {
        const auto& position = data.data_point_position( p );
        const auto cells = grid.cells( position );
        const auto local
            = grid.grid_coordinate_system().coordinates( position );
        Row expected;
        for ( const auto& cell : cells )
        {
            for ( local_index_t k = 0; k < 4; ++k )
            {
                expected.emplace_back(
                    *grid.value_node_from_grid_vertex_indices(
                        grid.cell_vertex_indices( cell, k ) ),
                    quarn::internal::shape_function_value< 2 >( cell, k, local )
                        * data.data_point_weight( p ) / cells.size() );
            }
        }
        // All holding cells are passed as active, so no cell is skipped.
        const std::vector< std::array< index_t, 2 > > active { cells.begin(),
            cells.end() };
        const auto [row, written] = capture( [&]( auto sink )
            { return solver.rows().data_row( p, active, 7, sink ); } );
        EXPECT_TRUE( written );
        expect_same_row( row, expected );
    }

    // The enlarged row around the third point's vertex (3, 2).
    Row expected_enlarged;
    // The third point lies on vertex (3, 2), which is -1 + 3 * 0.5 and 0.5 + 2 * 1. Its enlarged
    // cell spans the two cells on each side of that vertex.
    const auto local = solver.enlarged_cell_local_coords(
        grid.grid_coordinate_system().coordinates(
            data.data_point_position( 2 ) ),
        { 3, 2 } );
    for ( local_index_t k = 0; k < 4; ++k )
    {
        // Corner k takes x index 2 when k is even and 4 otherwise, and y index 1 when k < 2 and 3
        // otherwise. This is a single cell's corner numbering with steps of two.
        const std::array< index_t, 2 > corner { k % 2 == 0 ? 2u : 4u,
            k < 2 ? 1u : 3u };
        expected_enlarged.emplace_back(
            *grid.value_node_from_grid_vertex_indices( corner ),
            solver.enlarged_shape_function_value( k, local )
                * data.data_point_weight( 2 ) / 3. );
    }
    const auto [enlarged, written] = capture( [&]( auto sink )
        { return solver.rows().enlarged_data_row( 2, 7, sink ); } );
    EXPECT_TRUE( written );
    expect_same_row( enlarged, expected_enlarged );
}

namespace
{
    // Lets a test receive the data set by value; the arguments go to the shared fixture unchanged.
    template < index_t dimension, typename Function >
    DataConstraintsManager< dimension > random_value_points( index_t nb_points,
        const Point< dimension >& low, const Point< dimension >& high,
        Function&& function )
    {
        DataConstraintsManager< dimension > data;
        quarn::test::add_random_value_points(
            data, 5, nb_points, low, high, function );
        return data;
    }

    template < index_t dimension >
    void expect_same_result_as_regular_solver(
        const std::array< index_t, dimension >& cells_number,
        const std::array< double, dimension >& cells_length,
        const typename ComputationGrid< dimension >::CellsSet& inactive,
        const DataConstraintsManager< dimension >& data )
    {
        // Two identical grids are built, because each solver stores its node values in the grid it
        // solves on, and the results are read back from both.
        ComputationGrid< dimension > regular { Point< dimension > {},
            cells_number, cells_length };
        regular.set_inactive_cells( inactive );
        ComputationGrid< dimension > base { Point< dimension > {}, cells_number,
            cells_length };
        base.set_inactive_cells( inactive );
        // The fault is the plane x = -100 with normal along x, outside a grid whose corner is at
        // the origin, so no cell is cut.
        Point< dimension > far_away;
        Vector< dimension > normal;
        far_away.set_value( 0, -100. );
        normal.set_value( 0, 1. );
        PlanarFaultCutGrid< dimension > uncut { std::move( base ),
            PlanarFault< dimension > { far_away, normal } };
        // Node ids can be compared one to one only if both grids count the same value nodes.
        ASSERT_EQ( uncut.nb_value_nodes(), regular.nb_value_nodes() );

        FDMCurvatureMinimization< dimension > { regular, data }
            .compute_scalar_function( "f" );
        CutGridFDMCurvatureMinimization< dimension > { uncut, data }
            .compute_scalar_function( "f" );
        double largest { 0. };
        for ( index_t node = 0; node < regular.nb_value_nodes(); ++node )
        {
            EXPECT_NEAR( uncut.get_node_value( node ),
                regular.get_node_value( node ), 1e-9 )
                << node;
            largest = std::max(
                largest, std::fabs( regular.get_node_value( node ) ) );
        }
        // Without this check, two solvers that both returned zeros everywhere would also pass.
        EXPECT_GT( largest, 0.1 );
    }
} // namespace

TEST( CutGridFDMCurvatureMinimization, GivesTheRegularResultWithoutCuts )
{
    // A curved function, so that curvature and data rows all matter; some
    // points on shared sides and vertices.
    const auto curved_2d = []( const Point< 2 >& p )
    { return std::sin( 3. * p.value( 0 ) ) + p.value( 1 ) * p.value( 1 ); };
    // Forty random points over the 3 by 2.5 box, valued by the curved function.
    auto data_2d = random_value_points< 2 >(
        40, Point< 2 > {}, Point< 2 > { { 3., 2.5 } }, curved_2d );
    // (1, 1) falls on vertex (4, 4) of cells 0.25 long, and (2, 0.7) on the vertical side at x
    // index 8, so rows that split a point's weight between cells are exercised too.
    for ( const auto& point :
        { Point< 2 > { { 1., 1. } }, Point< 2 > { { 2., 0.7 } } } )
    {
        data_2d.add_data_point( point, curved_2d( point ), 2. );
    }
    // Two corner cells and the opposite corner cell are inactive, so rows near inactive cells have
    // to match as well.
    expect_same_result_as_regular_solver< 2 >( { 12, 10 }, { 0.25, 0.25 },
        { { 0, 0 }, { 1, 0 }, { 11, 9 } }, data_2d );

    const auto curved_3d = []( const Point< 3 >& p )
    { return p.value( 0 ) * p.value( 1 ) - std::cos( 2. * p.value( 2 ) ); };
    const auto data_3d = random_value_points< 3 >(
        60, Point< 3 > {}, Point< 3 > { { 3., 2.5, 2. } }, curved_3d );
    // In 3D only the last cell is inactive.
    expect_same_result_as_regular_solver< 3 >(
        { 6, 5, 4 }, { 0.5, 0.5, 0.5 }, { { 5, 4, 3 } }, data_3d );
}

TEST( CutGridFDMCurvatureMinimization, DataRowsUseTheDuplicateHoldingThePoint )
{
    auto grid = vertical_fault_grid();
    DataConstraintsManager< 2 > data;
    data.add_data_point( Point< 2 > { { 1.2, 2.5 } }, 1., 2. );
    data.add_data_point( Point< 2 > { { 1.6, 2.5 } }, 1., 2. );
    data.add_data_point( Point< 2 > { { 1., 2.5 } }, 1., 2. );
    InspectableCutGridSolver< 2 > solver { grid, data };
    const std::vector< std::array< index_t, 2 > > cut_cell { { 1, 2 } };
    const std::vector< std::array< index_t, 2 > > two_cells { { 0, 2 },
        { 1, 2 } };

    // Local (0.2, 0.5) on side 0: the ghosts stand at x = 2.
    auto [row, written] = capture( [&]( auto sink )
        { return solver.rows().data_row( 0, cut_cell, 7, sink ); } );
    EXPECT_TRUE( written );
    // Point 0 lies in cell (1, 2) at local (0.2, 0.5) with weight 2. The x=1 corners get (1 - 0.2)
    // * 0.5 * 2 = 0.8, and the ghost corners get 0.2 * 0.5 * 2 = 0.2.
    expect_same_row( row,
        { { regular_at( 1, 2 ), 0.8 }, { ghost_at( 2, 2 ), 0.2 },
            { regular_at( 1, 3 ), 0.8 }, { ghost_at( 2, 3 ), 0.2 } } );
    // Local (0.6, 0.5) on side 1: the ghosts stand at x = 1.
    std::tie( row, written ) = capture( [&]( auto sink )
        { return solver.rows().data_row( 1, cut_cell, 7, sink ); } );
    // For local x = 0.6, the ghosts get (1 - 0.6) * 0.5 * 2 = 0.4 and the regular nodes 0.6.
    expect_same_row( row,
        { { ghost_at( 1, 2 ), 0.4 }, { regular_at( 2, 2 ), 0.6 },
            { ghost_at( 1, 3 ), 0.4 }, { regular_at( 2, 3 ), 0.6 } } );
    // On the side shared with uncut cell (0, 2): half of the weight each.
    std::tie( row, written ) = capture( [&]( auto sink )
        { return solver.rows().data_row( 2, two_cells, 7, sink ); } );
    // Point 2, at x = 1, is at local x = 1 in cell (0, 2) and at local x = 0 in cell (1, 2). Each
    // cell writes its own four entries with weight 2 / 2, so node (1, 2) appears twice with 0.5
    // and is not merged.
    expect_same_row( row,
        { { regular_at( 0, 2 ), 0. }, { regular_at( 1, 2 ), 0.5 },
            { regular_at( 0, 3 ), 0. }, { regular_at( 1, 3 ), 0.5 },
            { regular_at( 1, 2 ), 0.5 }, { ghost_at( 2, 2 ), 0. },
            { regular_at( 1, 3 ), 0.5 }, { ghost_at( 2, 3 ), 0. } } );
}

TEST( CutGridFDMCurvatureMinimization, DataRowsSkipCellsHoldingNoDuplicate )
{
    ScriptedCutGrid< 2 > grid { { 4, 4 } };
    DataConstraintsManager< 2 > data;
    data.add_data_point( Point< 2 > { { 1., 2.5 } }, 1., 2. );
    data.add_data_point( Point< 2 > { { 2.6, 1.6 } }, 1., 2. );
    InspectableCutGridSolver< 2 > solver { grid, data };
    // These are set after the solver is built: an empty entry means that cell (1, 2) holds the
    // point in none of its duplicates, and likewise cell (2, 1).
    grid.uncut_containing[{ 1, 2 }] = {};
    grid.uncut_containing[{ 2, 1 }] = {};
    const std::vector< std::array< index_t, 2 > > two_cells { { 0, 2 },
        { 1, 2 } };
    // Cell (0, 2) alone holds the first point: it takes the whole weight.
    auto [row, written] = capture( [&]( auto sink )
        { return solver.rows().data_row( 0, two_cells, 7, sink ); } );
    EXPECT_TRUE( written );
    // On the 4 by 4 scripted grid, vertex (i, j) is node i + 5 j: 10, 11, 15 and 16 are (0, 2),
    // (1, 2), (0, 3) and (1, 3). Since cell (0, 2) now holds the point alone, the weight is not
    // halved: 1 * 0.5 * 2 = 1.
    expect_same_row( row, { { 10, 0. }, { 11, 1. }, { 15, 0. }, { 16, 1. } } );
    // No cell holds the second point: no data row, nor an enlarged one,
    // since nothing tells on which side it lies.
    const std::vector< std::array< index_t, 2 > > one_cell { { 2, 1 } };
    std::tie( row, written ) = capture( [&]( auto sink )
        { return solver.rows().data_row( 1, one_cell, 7, sink ); } );
    EXPECT_FALSE( written );
    EXPECT_TRUE( row.empty() );
    std::tie( row, written ) = capture( [&]( auto sink )
        { return solver.rows().enlarged_data_row( 1, 7, sink ); } );
    EXPECT_FALSE( written );
    EXPECT_TRUE( row.empty() );

    // Through the whole assembly: the first point gets both rows, the second
    // none, so that no right-hand side is left without its row.
    const auto nb_curvature_rows
        = 4 * grid.nb_computation_nodes() + grid.nb_border_derivatives();
    // Four curvature rows per computation node, plus one row per border derivative, plus the first
    // point's data row and enlarged row.
    EXPECT_EQ( solver.assembled_rows().size(), nb_curvature_rows + 2 );
}

TEST( CutGridFDMCurvatureMinimization, EnlargedRowsStayOnThePointSide )
{
    auto grid = vertical_fault_grid();
    DataConstraintsManager< 2 > data;
    data.add_data_point( Point< 2 > { { 1.2, 2.2 } }, 1., 3. );
    data.add_data_point( Point< 2 > { { 1.4, 2.2 } }, 1., 3. );
    data.add_data_point( Point< 2 > { { 0.2, 2.2 } }, 1., 3. );
    data.add_data_point( Point< 2 > { { 3.2, 2.8 } }, 1., 3. );
    InspectableCutGridSolver< 2 > solver { grid, data };

    // Around (1, 2) on side 0, local (0.6, 0.6); the corners at x = 2 are
    // the ghosts of side 0.
    auto [row, written] = capture( [&]( auto sink )
        { return solver.rows().enlarged_data_row( 0, 7, sink ); } );
    EXPECT_TRUE( written );
    // The enlarged cell spans x from 0 to 2 and y from 1 to 3, so (1.2, 2.2) maps to local (0.6,
    // 0.6). With the point's weight of 3, the coefficients equal the bare shape products, for
    // example 0.4 * 0.4 = 0.16 and 0.6 * 0.6 = 0.36.
    expect_same_row( row,
        { { regular_at( 0, 1 ), 0.16 }, { ghost_at( 2, 1 ), 0.24 },
            { regular_at( 0, 3 ), 0.24 }, { ghost_at( 2, 3 ), 0.36 } } );

    const struct
    {
        index_t point;
        const char* reason;
    } refused[] = {
        { 1, "closest vertex across the cut" },
        { 2, "closest vertex on the border" },
        { 3, "an inactive cell around the closest vertex" },
    };
    // Point 3 at (3.2, 2.8) is closest to vertex (3, 3), and making cell (3, 3) inactive puts an
    // inactive cell around that vertex.
    grid.set_inactive_cells( { { 3, 3 } } );
    // Ghost nodes are placed again after the inactive set changes, before any row is asked for.
    grid.place_ghost_nodes();
    for ( const auto& c : refused )
    {
        std::tie( row, written ) = capture( [&]( auto sink )
            { return solver.rows().enlarged_data_row( c.point, 7, sink ); } );
        EXPECT_FALSE( written ) << c.reason;
        EXPECT_TRUE( row.empty() ) << c.reason;
    }

    // A corner of the enlarged cell without node in the home duplicate.
    ScriptedCutGrid< 2 > scripted { { 4, 4 } };
    DataConstraintsManager< 2 > near_centre;
    near_centre.add_data_point( Point< 2 > { { 2.2, 2.2 } }, 1., 3. );
    InspectableCutGridSolver< 2 > scripted_solver { scripted, near_centre };
    ScriptedCutGrid< 2 >::Cut cut;
    cut.duplicates.push_back( scripted.regular_duplicate( { 2, 2 } ) );
    // The cut is not installed yet, so this call still sees the regular grid and the row is
    // written.
    std::tie( row, written ) = capture( [&]( auto sink )
        { return scripted_solver.rows().enlarged_data_row( 0, 7, sink ); } );
    EXPECT_TRUE( written );
    // For point (2.2, 2.2), the closest vertex is (2, 2), and the enlarged cell's corners are (1,
    // 1), (3, 1), (1, 3) and (3, 3). Corner 3 of cell (2, 2) is (3, 3), so emptying it takes away
    // one enlarged corner and the row is refused.
    cut.duplicates[0].corners[3].reset();
    scripted.cuts[{ 2, 2 }] = cut;
    std::tie( row, written ) = capture( [&]( auto sink )
        { return scripted_solver.rows().enlarged_data_row( 0, 7, sink ); } );
    EXPECT_FALSE( written );
    EXPECT_TRUE( row.empty() );
}

TEST( CutGridFDMCurvatureMinimization, GhostRowsFollowTheDerivativeMap )
{
    // An oblique fault, so that ghosts carry several directions.
    PlanarFaultCutGrid< 2 > grid { Point< 2 > {}, { 8, 7 }, { 1., 0.5 },
        PlanarFault< 2 > {
            Point< 2 > { { 3.3, 1.6 } }, Vector< 2 > { { 1., -0.7 } } } };
    const auto data = one_point_data< 2 >();
    InspectableCutGridSolver< 2 > solver { grid, data };
    // Maps each ghost to the indices of the derivative directions that need a row for it.
    const auto& derivatives = grid.ghost_nodes_derivatives();
    index_t nb_rows { 0 };
    bool several_directions { false };
    for ( const auto& [ghost, list] : derivatives )
    {
        nb_rows += static_cast< index_t >( list.size() );
        several_directions = several_directions || list.size() > 1;
    }
    ASSERT_TRUE( several_directions );
    // The number of ghost equations must equal the sum of the list sizes, one row per ghost and
    // direction.
    EXPECT_EQ( solver.nb_ghost_node_equations(), nb_rows );

    std::map< index_t, Row > rows;
    // ghost_rows starts at the row it is given and returns the first row it left unused.
    const auto next_row = solver.rows().ghost_rows( 10,
        [&rows]( index_t row, index_t column, double value )
        { rows[row].emplace_back( column, value ); } );
    EXPECT_EQ( next_row, 10 + nb_rows );
    ASSERT_EQ( rows.size(), nb_rows );
    // Ghost by ghost in increasing order, whatever the map's own order.
    index_t row { 10 };
    // The rows follow the ghosts in increasing id order and, within a ghost, the order of its
    // list.
    for ( const auto ghost : quarn::sorted_keys( derivatives ) )
    {
        for ( const auto j : derivatives.at( ghost ) )
        {
            const auto& direction = quarn::internal::derivative_direction< 2 >(
                static_cast< local_index_t >( j ) );
            // Each row is c, -2c, c across the ghost, with c scaled by the node weight and the
            // direction's contribution.
            const auto c = solver.node_weight()
                * solver.derivative_contribution(
                    static_cast< local_index_t >( j ) );
            expect_same_row( rows.at( row ),
                { { *grid.value_node_surrounding_ghost_node_id(
                        ghost, direction, 0 ),
                      c },
                    { ghost, -2 * c },
                    { *grid.value_node_surrounding_ghost_node_id(
                          ghost, direction, 2 ),
                        c } } );
            ++row;
        }
    }
}

TEST( CutGridFDMCurvatureMinimization, GhostRowsOfAScriptedGhost )
{
    // One ghost at (2, 2) standing in duplicate 1 of cells (1, 1), (1, 2)
    // and (2, 2): its stencil is complete along x and along (1, 1) only.
    ScriptedCutGrid< 2 > grid { { 4, 4 } };
    // The ghost count is set before the ghost itself is described.
    grid.set_nb_ghost_nodes( 1 );
    ScriptedCutGrid< 2 >::Ghost ghost;
    ghost.vertex = { 2, 2 };
    for ( const std::array< index_t, 2 > cell :
        { std::array< index_t, 2 > { 1, 1 }, std::array< index_t, 2 > { 1, 2 },
            std::array< index_t, 2 > { 2, 2 } } )
    {
        ScriptedCutGrid< 2 >::Cut cut;
        cut.duplicates.push_back( grid.regular_duplicate( cell ) );
        cut.duplicates.push_back( grid.regular_duplicate( cell ) );
        grid.cuts[cell] = cut;
        ghost.duplicates[cell] = 1;
    }
    grid.ghosts.push_back( ghost );
    // The map is computed only after the ghost and the three cuts are in place.
    grid.compute_ghost_nodes_derivatives();
    // The 25 regular nodes of a 5 by 5 vertex grid take ids 0 to 24, so the single ghost is 25. It
    // needs directions 0 and 2, which are along x and along (1, 1).
    const CutGrid< 2 >::GhostNodesDerivatives expected { { 25, { 0, 2 } } };
    ASSERT_EQ( grid.ghost_nodes_derivatives(), expected );

    const auto data = one_point_data< 2 >();
    InspectableCutGridSolver< 2 > solver { grid, data };
    EXPECT_EQ( solver.nb_ghost_node_equations(), 2 );
    std::map< index_t, Row > rows;
    // Starting at row 3, the two rows are 3 and 4, and the next free row is 5.
    EXPECT_EQ( solver.rows().ghost_rows( 3,
                   [&rows]( index_t row, index_t column, double value )
                   { rows[row].emplace_back( column, value ); } ),
        5 );
    const auto w = solver.node_weight();
    ASSERT_EQ( rows.size(), 2 );
    // Along x, the ghost at (2, 2) sits between nodes 11 = (1, 2) and 13 = (3, 2).
    expect_same_row( rows.at( 3 ), { { 11, w }, { 25, -2 * w }, { 13, w } } );
    // Along (1, 1), it sits between 6 = (1, 1) and 18 = (3, 3), with the diagonal's halved
    // coefficients.
    expect_same_row(
        rows.at( 4 ), { { 6, w / 2 }, { 25, -w }, { 18, w / 2 } } );

    // The grid no longer supplies a node that the map relies on.
    grid.cuts[{ 2, 2 }].duplicates[1].corners[1].reset();
    // Corner 1 of duplicate 1 of cell (2, 2) is (3, 2), the node at distance 2 along x. The map is
    // not recomputed, so asking for the rows reaches the missing node and throws.
    EXPECT_EQ( exception_message(
                   [&]
                   {
                       std::ignore = solver.rows().ghost_rows(
                           0, []( index_t, index_t, double ) {} );
                   } ),
        "Could not find value node for surrounding node 2 of ghost node 25" );
}

namespace
{
    // Horizontal layers f = z, shifted by 0.3 on the positive side of an
    // oblique plane fault crossing the whole unit cube.
    const PlanarFault< 3 > LAYER_FAULT { Point< 3 > { { 0.52, 0.5, 0.5 } },
        Vector< 3 > { { 1., 0.35, 0.2 } } };

    double faulted_layers( const Point< 3 >& point )
    {
        const Vector< 3 > normal = LAYER_FAULT.normal;
        // A point exactly on the plane counts as shifted, because the test is >= 0.
        const bool shifted
            = normal.dot( Vector< 3 > { LAYER_FAULT.point, point } ) >= 0.;
        return point.value( 2 ) + ( shifted ? 0.3 : 0. );
    }
} // namespace

TEST( CutGridFDMCurvatureMinimization, ReproducesAFaultedLayerOnEachSide )
{
    constexpr index_t N = 16;
    // 800 random points over the unit cube, valued by the faulted function.
    const auto data = random_value_points< 3 >(
        800, Point< 3 > {}, Point< 3 > { { 1., 1., 1. } }, faulted_layers );
    PlanarFaultCutGrid< 3 > cut_grid { Point< 3 > {}, { N, N, N },
        { 1. / N, 1. / N, 1. / N }, LAYER_FAULT };
    CutGridFDMCurvatureMinimization< 3 > { cut_grid, data }
        .compute_scalar_function( "f" );
    ComputationGrid< 3 > regular_grid { Point< 3 > {}, { N, N, N },
        { 1. / N, 1. / N, 1. / N } };
    FDMCurvatureMinimization< 3 > { regular_grid, data }
        .compute_scalar_function( "f" );

    // Away from the fault: more than two cell diagonals from the plane.
    const double away = 2. * std::sqrt( 3. ) / N;
    double cut_error { 0. };
    double regular_error { 0. };
    double cut_error_near { 0. };
    // The qualified call takes ComputationGrid's count of value nodes, and the loop reads
    // regular_grid with the same ids.
    for ( index_t node = 0;
          node < cut_grid.ComputationGrid< 3 >::nb_value_nodes(); ++node )
    {
        const auto point = cut_grid.grid_point(
            cut_grid.grid_vertex_indices_from_value_node( node ) );
        const auto expected = faulted_layers( point );
        const auto error
            = std::fabs( cut_grid.get_node_value( node ) - expected );
        // The away distance is 2 * sqrt(3) / 16, about 0.22. Nodes farther than that from the
        // plane count as away from the fault.
        if ( std::fabs( cut_grid.signed_distance( point ) ) > away )
        {
            cut_error = std::max( cut_error, error );
            regular_error = std::max( regular_error,
                std::fabs( regular_grid.get_node_value( node ) - expected ) );
        }
        else
        {
            cut_error_near = std::max( cut_error_near, error );
        }
    }
    // Ghosts carrying curvature equations continue their own side's layer
    // across the fault. (A ghost whose side has a single corner in its cut
    // cell, on the grid's border, may be reached by no equation and keep
    // its starting value.)
    const auto& ghost_derivatives = cut_grid.ghost_nodes_derivatives();
    // Over a hundred ghosts carry equations, so the loop below checks a real population.
    EXPECT_GT( ghost_derivatives.size(), 100 );
    for ( const auto& [ghost, derivatives] : ghost_derivatives )
    {
        const auto point = cut_grid.grid_point(
            cut_grid.grid_vertex_indices_from_ghost_node( ghost ) );
        // A ghost whose position side() reports as 1 is expected to hold z with no shift; any
        // other ghost is expected to hold z + 0.3.
        const double shift = cut_grid.side( point ) == 1 ? 0. : 0.3;
        EXPECT_NEAR(
            cut_grid.get_node_value( ghost ), point.value( 2 ) + shift, 1e-3 );
    }
    std::cout << "faulted layer, largest node error away from the fault: "
              << "cut grid " << cut_error << ", regular grid " << regular_error
              << "; cut grid near the fault " << cut_error_near << "\n";
    EXPECT_LE( cut_error, 1e-3 );
    EXPECT_LE( cut_error_near, 1e-3 );
    // The regular grid smooths across the fault, so its error away from it has to exceed 10 times
    // the cut grid's, and also exceed 0.01.
    EXPECT_GT( regular_error, 10. * cut_error );
    EXPECT_GT( regular_error, 0.01 );
}

TEST( CutGridFDMCurvatureMinimization, ForwardsConditionsToTheCore )
{
    auto grid = vertical_fault_grid();
    DataConstraintsManager< 2 > no_values;
    // Building the solver with no data point throws the regularization-weight message, so the
    // condition is checked when the solver is built.
    EXPECT_EQ( exception_message(
                   [&] {
                       CutGridFDMCurvatureMinimization< 2 > { grid, no_values };
                   } ),
        "[regularization_weight] Should have at least one data point to be "
        "able to compute regularization weight." );

    DataConstraintsManager< 2 > data;
    data.add_data_point( Point< 2 > { { 1.1, 2.1 } }, 1., 1. );
    data.add_data_point( Point< 2 > { { 2.5, 2.1 } }, 1., 1. );
    CutGridFDMCurvatureMinimization< 2 > solver { grid, data };
    // Preconditioning by an attribute the grid lacks throws.
    EXPECT_THROW( solver.use_scalar_function_preconditioning( "missing" ),
        CorvaneException );
    // Every border node is fixed to 0 before solving.
    solver.add_boundary_value_condition( 0. );
    solver.compute_scalar_function( "f" );
    EXPECT_EQ( grid.node_values_attribute_name(), "f" );
    // The 4 by 4 cell fixture has 25 regular nodes, numbered from 0.
    for ( index_t node = 0; node < 25; ++node )
    {
        const auto& vertex = grid.grid_vertex_indices_from_value_node( node );
        if ( grid.is_vertex_on_border( vertex ) )
        {
            EXPECT_EQ( grid.get_node_value( node ), 0. ) << node;
        }
    }
    // The data pull the free interior nodes up.
    EXPECT_GT( grid.get_node_value( regular_at( 1, 2 ) ), 0.1 );
    // The two points, valued 1 at (1.1, 2.1) and (2.5, 2.1), lie on either side of the cut column
    // and pull both interior nodes above 0.1.
    EXPECT_GT( grid.get_node_value( regular_at( 2, 2 ) ), 0.1 );
}
