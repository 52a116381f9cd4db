// The exact rows the regular-grid solver writes, read back from the linear
// solver before it solves.
#include <map>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include <quarn/numerics/core/linear_solver_system.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

#include "regular_curvature_row.hpp"

using quarn::ComputationGrid;
using quarn::DataConstraintsManager;
using quarn::index_t;
using quarn::local_index_t;
using quarn::Point;

namespace
{
    // The regular solver's rows, with the system made visible.
    class InspectableSolver
        : public quarn::internal::FDMCurvatureMinimizationImpl< 2 >
    {
    public:
        using FDMCurvatureMinimizationImpl::FDMCurvatureMinimizationImpl;

        index_t add_ghost_nodes_contribution( index_t row ) override
        {
            return row;
        }
        void add_surrounding_nodes_contribution( index_t row,
            const VertexIndices& vertex, local_index_t direction ) override
        {
            quarn::internal::add_regular_curvature_row< 2 >(
                *this, row, vertex, direction );
        }
        [[nodiscard]] index_t nb_ghost_node_equations() const override
        {
            return 0;
        }

        // Row -> ( column -> summed coefficient ), and the right-hand sides.
        std::pair< std::map< index_t, std::map< index_t, double > >,
            std::vector< double > >
        assembled_rows()
        {
            linear_solver().create_system( 100 );
            assemble_contributions();
            const auto system
                = quarn::detail::linear_solver_system( linear_solver() );
            std::map< index_t, std::map< index_t, double > > rows;
            for ( const auto& coefficient : system.coefficients )
            {
                rows[coefficient.row][coefficient.column] += coefficient.value;
            }
            return { rows, system.right_hand_side };
        }
    };

    index_t node( index_t i, index_t j )
    {
        return i + 3 * j; // value node = grid vertex on a fresh 2 x 2 grid
    }

    void expect_row( const std::map< index_t, double >& row,
        const std::map< index_t, double >& expected )
    {
        for ( const auto& [column, value] : row )
        {
            const auto found = expected.find( column );
            EXPECT_NEAR(
                value, found == expected.end() ? 0. : found->second, 1e-14 )
                << "column " << column;
        }
        for ( const auto& [column, value] : expected )
        {
            EXPECT_TRUE( row.contains( column ) )
                << "missing column " << column;
        }
    }
} // namespace

TEST( FDMCurvatureMinimizationRows, CurvatureAndDataRowsOfATwoByTwoGrid )
{
    ComputationGrid< 2 > grid { Point< 2 > {}, { 2, 2 }, { 1., 1. } };
    DataConstraintsManager< 2 > data;
    data.add_data_point(
        Point< 2 > { { 1., 1. } }, 4., 1. ); // on the centre vertex
    data.add_data_point(
        Point< 2 > { { 0.25, 0.4 } }, 5., 2. ); // inside cell (0,0)
    data.add_data_point(
        Point< 2 > { { 1.2, 0.9 } }, 6., 3. ); // inside cell (1,0)
    data.add_data_point(
        Point< 2 > { { -1., 0.5 } }, 0., 1. ); // outside: skipped
    data.add_data_point(
        Point< 2 > { { 0.5, 7. } }, 0., 1. ); // outside: skipped
    InspectableSolver solver { grid, data };
    const double w = solver.node_weight();
    const auto [rows, rhs] = solver.assembled_rows();
    ASSERT_EQ( rhs.size(), 13 ); // 4 + 4 curvature rows, 5 data rows

    // The computation node (1,1), one row per direction.
    expect_row( rows.at( 0 ),
        { { node( 0, 1 ), w }, { node( 1, 1 ), -2 * w },
            { node( 2, 1 ), w } } );
    expect_row( rows.at( 1 ),
        { { node( 1, 0 ), w }, { node( 1, 1 ), -2 * w },
            { node( 1, 2 ), w } } );
    expect_row( rows.at( 2 ),
        { { node( 0, 0 ), 0.5 * w }, { node( 1, 1 ), -w },
            { node( 2, 2 ), 0.5 * w } } );
    expect_row( rows.at( 3 ),
        { { node( 0, 2 ), 0.5 * w }, { node( 1, 1 ), -w },
            { node( 2, 0 ), 0.5 * w } } );
    // The four edge middles, one row along their edge, in any order.
    std::set< std::map< index_t, double > > border_rows;
    for ( index_t row = 4; row < 8; ++row )
    {
        border_rows.insert( rows.at( row ) );
        EXPECT_EQ( rhs[row], 0. );
    }
    const std::set< std::map< index_t, double > > expected_border {
        { { node( 0, 0 ), w }, { node( 1, 0 ), -2 * w }, { node( 2, 0 ), w } },
        { { node( 0, 2 ), w }, { node( 1, 2 ), -2 * w }, { node( 2, 2 ), w } },
        { { node( 0, 0 ), w }, { node( 0, 1 ), -2 * w }, { node( 0, 2 ), w } },
        { { node( 2, 0 ), w }, { node( 2, 1 ), -2 * w }, { node( 2, 2 ), w } },
    };
    EXPECT_EQ( border_rows, expected_border );

    // On a vertex: the average of the four cells' interpolations, then the
    // enlarged cell centred there (its corners are the grid corners).
    expect_row( rows.at( 8 ), { { node( 1, 1 ), 1. } } );
    EXPECT_DOUBLE_EQ( rhs[8], 4. );
    const double third = 1. / 3.;
    expect_row( rows.at( 9 ),
        { { node( 0, 0 ), 0.25 * third }, { node( 2, 0 ), 0.25 * third },
            { node( 0, 2 ), 0.25 * third }, { node( 2, 2 ), 0.25 * third } } );
    EXPECT_DOUBLE_EQ( rhs[9], 4. * third );
    // Inside cell (0,0), weight 2; its closest vertex (0,0) is on the
    // border, so there is no enlarged row.
    expect_row( rows.at( 10 ),
        { { node( 0, 0 ), 2 * 0.75 * 0.6 }, { node( 1, 0 ), 2 * 0.25 * 0.6 },
            { node( 0, 1 ), 2 * 0.75 * 0.4 },
            { node( 1, 1 ), 2 * 0.25 * 0.4 } } );
    EXPECT_DOUBLE_EQ( rhs[10], 10. );
    // Inside cell (1,0), weight 3, closest to the centre: both rows.
    expect_row( rows.at( 11 ),
        { { node( 1, 0 ), 3 * 0.8 * 0.1 }, { node( 2, 0 ), 3 * 0.2 * 0.1 },
            { node( 1, 1 ), 3 * 0.8 * 0.9 },
            { node( 2, 1 ), 3 * 0.2 * 0.9 } } );
    EXPECT_DOUBLE_EQ( rhs[11], 18. );
    // Enlarged local coordinates ( 0.6, 0.45 ).
    expect_row( rows.at( 12 ),
        { { node( 0, 0 ), 3 * third * 0.4 * 0.55 },
            { node( 2, 0 ), 3 * third * 0.6 * 0.55 },
            { node( 0, 2 ), 3 * third * 0.4 * 0.45 },
            { node( 2, 2 ), 3 * third * 0.6 * 0.45 } } );
    EXPECT_DOUBLE_EQ( rhs[12], 6. );
}
