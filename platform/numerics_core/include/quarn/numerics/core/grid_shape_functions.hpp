#pragma once

#include <array>

#include <corvane/basic/common.hpp>
#include <corvane/geometry/point.hpp>

// Multilinear shape functions of a regular grid cell, in grid coordinates:
// cell c spans [c_a, c_a + 1] along each axis a, and its local vertex k is
// offset by one cell along axis a exactly when bit a of k is 1.
namespace quarn::internal
{
    // Interpolation weight of the cell's local vertex at the point; the
    // weights of the 2^D vertices add up to 1.
    template < index_t dimension >
    [[nodiscard]] double shape_function_value(
        const std::array< index_t, dimension >& cell, local_index_t vertex,
        const Point< dimension >& point_in_grid_coordinates );

    // Derivative of that weight along the axis.
    template < index_t dimension >
    [[nodiscard]] double gradient_shape_function_value(
        const std::array< index_t, dimension >& cell, local_index_t vertex,
        const Point< dimension >& point_in_grid_coordinates,
        local_index_t axis );

    [[nodiscard]] bool local_cell_node_is_on_axis_origin(
        local_index_t vertex, local_index_t axis );
} // namespace quarn::internal
