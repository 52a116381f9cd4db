#include <value_node_grid_positions.hpp>

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "planar_fault_cut_grid.hpp"
#include "vertical_fault_grid.hpp"

namespace
{
    using quarn::index_t;
    using quarn::PlanarFault;
    using quarn::PlanarFaultCutGrid;
    using quarn::Point;
    using quarn::Vector;
    using quarn::internal::value_node_grid_positions;

    std::array< index_t, 2 > position_of(
        const std::vector< index_t >& positions, index_t node )
    {
        return { positions[2 * node], positions[2 * node + 1] };
    }

    TEST( ValueNodeGridPositions, RegularNodesSitAtTheirVertex )
    {
        const quarn::ComputationGrid< 2 > grid { Point< 2 > {}, { 3, 2 },
            { 1., 1. } };
        const auto positions = value_node_grid_positions( grid );
        ASSERT_EQ( positions.size(), 2 * grid.nb_value_nodes() );
        for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
        {
            const auto& vertex
                = grid.grid_vertex_indices_from_value_node( node );
            EXPECT_EQ( position_of( positions, node ),
                ( std::array< index_t, 2 > { vertex[0], vertex[1] } ) );
        }
    }

    // 4 x 4 unit cells cut by x = 1.3: regular node (x, y) is x + 5y; the
    // ghost of (1, y), 25 + 2y, stands for the right side, that of (2, y),
    // 26 + 2y, for the left side. The right side's sheet is moved up by the
    // grid's 5 rows and a gap of 8.
    TEST( ValueNodeGridPositions, EachSideOfACutHasALatticeOfItsOwn )
    {
        const auto grid = quarn::test::vertical_fault_grid();
        const auto positions = value_node_grid_positions( grid );
        ASSERT_EQ( positions.size(), 2 * grid.nb_value_nodes() );
        constexpr index_t SHIFT = 13;
        for ( index_t y = 0; y < 5; ++y )
        {
            SCOPED_TRACE( y );
            for ( index_t x = 0; x < 5; ++x )
            {
                const auto right = x >= 2 ? SHIFT : 0;
                EXPECT_EQ( position_of( positions, x + 5 * y ),
                    ( std::array< index_t, 2 > { x, y + right } ) );
            }
            EXPECT_EQ( position_of( positions, 25 + 2 * y ),
                ( std::array< index_t, 2 > { 1, y + SHIFT } ) );
            EXPECT_EQ( position_of( positions, 26 + 2 * y ),
                ( std::array< index_t, 2 > { 2, y } ) );
        }
    }

    // Around the tip of a cut ending inside the grid both sides are one
    // sheet, in which a ghost and a regular node share a vertex.
    TEST( ValueNodeGridPositions, NoneWhenACutEndsInsideTheGrid )
    {
        const PlanarFaultCutGrid< 2 > grid { Point< 2 > {}, { 8, 8 },
            { 1., 1. },
            PlanarFault< 2 > {
                Point< 2 > { { 4.3, 4. } }, Vector< 2 > { { 1., 0. } }, 2. } };
        ASSERT_GT( grid.nb_value_nodes(),
            grid.quarn::ComputationGrid< 2 >::nb_value_nodes() );
        EXPECT_TRUE( value_node_grid_positions( grid ).empty() );
    }
} // namespace
