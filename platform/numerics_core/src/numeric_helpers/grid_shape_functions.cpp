/*
 * Evaluates the multilinear shape functions of a regular grid cell, and their partial derivatives,
 * at a point in grid coordinates; cell holds the integer coordinates of the cell's origin corner.
 * Each of the 2^dimension vertices is numbered by bits, a clear bit meaning the origin side along
 * that axis. A value is the product of one linear factor per axis. The derivative along an axis
 * replaces that axis's factor by its slope of -1 or +1.
 */
#include <quarn/numerics/core/grid_shape_functions.hpp>

namespace
{
    using quarn::index_t;
    using quarn::local_index_t;

    // The one-dimensional factor of the weight along an axis.
    template < index_t dimension >
    double axis_factor( const std::array< index_t, dimension >& cell,
        local_index_t vertex, const quarn::Point< dimension >& point,
        local_index_t axis )
    {
        // local is the point's fractional position along axis: 0 on the cell's origin face and 1
        // on the opposite face for points inside the cell.
        const auto local = point.value( axis ) - cell[axis];
        return quarn::internal::local_cell_node_is_on_axis_origin(
                   vertex, axis )
            ? 1. - local
            : local;
    }
} // namespace

namespace quarn::internal
{
    bool local_cell_node_is_on_axis_origin(
        local_index_t vertex, local_index_t axis )
    {
        // For example, vertex 5 (binary 101) is on the origin side along axis 1 only.
        return ( ( vertex >> axis ) & 1U ) == 0;
    }

    template < index_t dimension >
    double shape_function_value( const std::array< index_t, dimension >& cell,
        local_index_t vertex,
        const Point< dimension >& point_in_grid_coordinates )
    {
        // Example: cell (3, 5), point (3.25, 5.5) and vertex 1 (far along x, origin along y) give
        // 0.25 × 0.5 = 0.125.
        double weight { 1 };
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            weight *= axis_factor< dimension >(
                cell, vertex, point_in_grid_coordinates, axis );
        }
        return weight;
    }

    template < index_t dimension >
    double gradient_shape_function_value(
        const std::array< index_t, dimension >& cell, local_index_t vertex,
        const Point< dimension >& point_in_grid_coordinates,
        local_index_t axis )
    {
        // The slope of 1 - local is -1 and that of local is +1. For the example above along x this
        // gives +1 × 0.5 = 0.5, per unit of grid coordinate.
        double derivative
            = local_cell_node_is_on_axis_origin( vertex, axis ) ? -1. : 1.;
        for ( local_index_t other = 0; other < dimension; other++ )
        {
            if ( other != axis )
            {
                derivative *= axis_factor< dimension >(
                    cell, vertex, point_in_grid_coordinates, other );
            }
        }
        return derivative;
    }

    // The templates are defined only in this source, so these four instantiations are the only
    // ones that can link.
    template double shape_function_value< 2 >(
        const std::array< index_t, 2 >&, local_index_t, const Point< 2 >& );
    template double shape_function_value< 3 >(
        const std::array< index_t, 3 >&, local_index_t, const Point< 3 >& );
    template double gradient_shape_function_value< 2 >(
        const std::array< index_t, 2 >&, local_index_t, const Point< 2 >&,
        local_index_t );
    template double gradient_shape_function_value< 3 >(
        const std::array< index_t, 3 >&, local_index_t, const Point< 3 >&,
        local_index_t );
} // namespace quarn::internal
