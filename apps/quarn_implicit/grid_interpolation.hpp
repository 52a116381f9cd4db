#pragma once

#include <optional>

#include <corvane/geometry/point.hpp>
#include <quarn/numerics/core/grid_shape_functions.hpp>
#include <quarn/numerics/scalar_function/computation_grid.hpp>

namespace quarn::apps
{
    // The computed function at a point: the multilinear interpolation of the
    // node values in the first active cell that contains it; nothing outside
    // the active cells.
    template < index_t dimension >
    [[nodiscard]] std::optional< double > interpolate_node_values(
        const ComputationGrid< dimension >& grid,
        const Point< dimension >& point )
    {
        for ( const auto& cell : grid.cells( point ) )
        {
            if ( !grid.is_cell_active( cell ) )
            {
                continue;
            }
            const auto local
                = grid.grid_coordinate_system().coordinates( point );
            double value { 0. };
            for ( local_index_t k = 0; k < ( 1u << dimension ); ++k )
            {
                const auto node = grid.value_node_from_grid_vertex_indices(
                    grid.cell_vertex_indices( cell, k ) );
                value += internal::shape_function_value< dimension >(
                             cell, k, local )
                    * grid.get_node_value( node.value() );
            }
            return value;
        }
        return std::nullopt;
    }
} // namespace quarn::apps
