#pragma once

#include <array>

#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

namespace quarn::internal
{
    // The curvature equation of a regular grid along derivative direction d
    // at vertex v: c ( f( v - d ) - 2 f( v ) + f( v + d ) ) = 0, with c the
    // node weight times the direction's contribution. Every vertex must be a
    // value node (std::bad_optional_access otherwise).
    template < index_t dimension >
    void add_regular_curvature_row(
        FDMCurvatureMinimizationImpl< dimension >& core, index_t row,
        const typename FDMCurvatureMinimizationImpl< dimension >::VertexIndices&
            vertex,
        local_index_t direction )
    {
        const auto& step = derivative_direction< dimension >( direction );
        const auto weight
            = core.node_weight() * core.derivative_contribution( direction );
        const auto& grid = core.grid();
        for ( int i = 0; i < 3; ++i )
        {
            auto neighbour = vertex;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                neighbour[axis]
                    += static_cast< index_t >( ( i - 1 ) * step[axis] );
            }
            const auto value_node
                = grid.value_node_from_grid_vertex_indices( neighbour );
            core.add_matrix_coefficient(
                row, value_node.value(), core.CURVATURE_STENCIL[i] * weight );
        }
    }
} // namespace quarn::internal
