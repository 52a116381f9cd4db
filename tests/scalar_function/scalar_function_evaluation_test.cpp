/*
 * Tests quarn::evaluate, which samples a grid's node values at given points and returns one value
 * and one gradient per point, in the order of the points. curved_grid builds skewed 2D or 3D grids
 * with cell 0 inactive and node values of a function that is not multilinear. The checks are:
 * exact values at nodes, gradients against central differences, the interpolation error bound, NaN
 * in the inactive cell and outside the grid, and identical bits on one thread and on all.
 */
#include <quarn/numerics/scalar_function/scalar_function_evaluation.hpp>

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <one_thread_and_all.hpp>

using quarn::ComputationGrid;
using quarn::index_t;
using quarn::local_index_t;
using quarn::Point;

namespace
{
    // Not multilinear, so that values between nodes and gradients test the
    // interpolation rather than the function.
    template < index_t dimension >
    double curved( const Point< dimension >& p )
    {
        double value = 1. + p.value( 0 ) * p.value( 0 ) - 3. * p.value( 1 );
        if constexpr ( dimension == 3 )
        {
            value += p.value( 1 ) * p.value( 2 );
        }
        return value;
    }

    // Skewed cell lengths and origin; the node values of `curved`; cell 0
    // inactive.
    template < index_t dimension >
    ComputationGrid< dimension > curved_grid()
    {
        // Axis a has 5 − a cells of length 0.5 + a, starting at origin 1 − a. In 3D that is 5 × 4
        // × 3 cells of 0.5, 1.5 and 2.5, from (1, 0, −1).
        std::array< index_t, dimension > cells;
        std::array< double, dimension > lengths;
        Point< dimension > origin;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            cells[axis] = 5 - axis;
            lengths[axis] = 0.5 + axis;
            origin.set_value( axis, 1. - axis );
        }
        ComputationGrid< dimension > grid { origin, cells, lengths };
        grid.set_inactive_cells(
            { typename ComputationGrid< dimension >::CellIndices {} } );
        grid.set_node_values_attribute_name( "f" );
        // Values are filled per value node, mapping each node back to its grid vertex. After a
        // cell is inactivated, node numbering need not follow grid vertex numbering.
        for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
        {
            grid.set_node_value( node,
                curved( grid.grid_point(
                    grid.grid_vertex_indices_from_value_node( node ) ) ) );
        }
        return grid;
    }

    template < index_t dimension >
    void expect_node_values_and_gradients()
    {
        const auto grid = curved_grid< dimension >();
        // Every value node gives back its value.
        std::vector< Point< dimension > > nodes;
        for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
        {
            nodes.push_back( grid.grid_point(
                grid.grid_vertex_indices_from_value_node( node ) ) );
        }
        const auto at_nodes = quarn::evaluate< dimension >( grid, nodes );
        for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
        {
            EXPECT_NEAR(
                at_nodes.values[node], grid.get_node_value( node ), 1e-12 );
        }

        // Gradients against central differences of the values, at points
        // well inside active cells.
        constexpr double STEP = 1e-6;
        std::mt19937 generator { 3 };
        std::uniform_real_distribution< double > inner { 0.1, 0.9 };
        std::vector< Point< dimension > > points;
        for ( int i = 0; i < 50; ++i )
        {
            Point< dimension > point;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                // The cell index on axis a is drawn from 1 to 3 − a, which stays off cell 0 and
                // the last cell. The offset of 0.1 to 0.9 keeps each point and its ±STEP
                // neighbours inside one cell, where the interpolant is smooth.
                const auto cell = 1 + generator() % ( 3 - axis );
                point.set_value( axis,
                    grid.origin().value( axis )
                        + ( cell + inner( generator ) )
                            * grid.cell_length_in_direction( axis ) );
            }
            points.push_back( point );
        }
        const auto samples = quarn::evaluate< dimension >( grid, points );
        for ( std::size_t index = 0; index < points.size(); ++index )
        {
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                auto ahead = points[index];
                auto behind = points[index];
                ahead.set_value( axis, ahead.value( axis ) + STEP );
                behind.set_value( axis, behind.value( axis ) - STEP );
                const std::vector< Point< dimension > > pair { ahead, behind };
                const auto values
                    = quarn::evaluate< dimension >( grid, pair ).values;
                // Central difference (f(x+h) − f(x−h)) / 2h with h = 1e-6, which is exact for the
                // interpolant up to rounding.
                EXPECT_NEAR( samples.gradients[index].value( axis ),
                    ( values[0] - values[1] ) / ( 2. * STEP ), 1e-6 );
            }
            // Multilinear interpolation misses x² by at most h² / 4 (h = 0.5)
            // and is exact for the rest.
            EXPECT_NEAR(
                samples.values[index], curved( points[index] ), 0.0626 );
        }

        // No value in the inactive cell nor outside the grid.
        auto in_first_cell = grid.origin();
        auto outside = grid.origin();
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            // 0.2 of a cell from the origin on every axis lies inside cell 0, the inactive one,
            // while origin − 1 on every axis lies outside the grid.
            in_first_cell.set_value( axis,
                in_first_cell.value( axis )
                    + 0.2 * grid.cell_length_in_direction( axis ) );
            outside.set_value( axis, outside.value( axis ) - 1. );
        }
        const std::vector< Point< dimension > > empty { in_first_cell,
            outside };
        for ( const auto value :
            quarn::evaluate< dimension >( grid, empty ).values )
        {
            EXPECT_TRUE( std::isnan( value ) );
        }
    }
} // namespace

TEST( ScalarFunctionEvaluation, NodeValuesAndFiniteDifferenceGradients )
{
    expect_node_values_and_gradients< 2 >();
    expect_node_values_and_gradients< 3 >();
}

TEST( ScalarFunctionEvaluation, SameBitsOnOneThreadAndAll )
{
    const auto grid = curved_grid< 3 >();
    std::mt19937 generator { 5 };
    // Coordinates in [-1, 6] fall partly outside the 3D grid's span (x 1 to 3.5, y 0 to 6, z −1 to
    // 6.5) or in the inactive cell, so the NaN outputs are exercised too.
    std::uniform_real_distribution< double > coordinate { -1., 6. };
    std::vector< Point< 3 > > points( 20000 );
    for ( auto& point : points )
    {
        for ( local_index_t axis = 0; axis < 3; ++axis )
        {
            point.set_value( axis, coordinate( generator ) );
        }
    }
    const auto [one, all]
        = quarn::test::on_one_thread_and_all< std::vector< double > >(
            [&]
            {
                const auto samples = quarn::evaluate< 3 >( grid, points );
                // Values first, then each gradient's components, laid end to end so that both runs
                // compare as one vector.
                std::vector< double > flat = samples.values;
                for ( const auto& gradient : samples.gradients )
                {
                    for ( local_index_t axis = 0; axis < 3; ++axis )
                    {
                        flat.push_back( gradient.value( axis ) );
                    }
                }
                return flat;
            } );
    ASSERT_EQ( one.size(), all.size() );
    for ( std::size_t index = 0; index < one.size(); ++index )
    {
        // NaN never equals itself, so a NaN at the same position in both runs counts as a match.
        EXPECT_TRUE( one[index] == all[index]
            || ( std::isnan( one[index] ) && std::isnan( all[index] ) ) );
    }
}
