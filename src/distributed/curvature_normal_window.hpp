#pragma once

#include <array>

#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

namespace quarn::detail
{
    // One row of the normal equations of the curvature rows, around its
    // vertex u: entry o holds the coupling of u with u + o, every component
    // of o from -2 to 2 (a curvature row spans three vertices along its
    // direction, so two of them are at most two steps apart).
    template < index_t dimension >
    struct CurvatureNormalWindow
    {
        static constexpr index_t WIDTH = 5;
        static constexpr index_t SIZE = dimension == 2 ? 25 : 125;
        std::array< double, SIZE > values {};
        std::array< bool, SIZE > used {};

        [[nodiscard]] static index_t index(
            const std::array< int, dimension >& offset )
        {
            index_t result { 0 };
            for ( local_index_t axis = dimension; axis-- > 0; )
            {
                result = result * WIDTH
                    + static_cast< index_t >( offset[axis] + 2 );
            }
            return result;
        }

        [[nodiscard]] static std::array< int, dimension > offset(
            index_t entry )
        {
            std::array< int, dimension > result;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                result[axis] = static_cast< int >( entry % WIDTH ) - 2;
                entry /= WIDTH;
            }
            return result;
        }
    };

    // The window of a vertex with `before[a]` vertices before it and
    // `after[a]` after it along axis a, both counted up to 2 (that is all a
    // row can reach): the sum over every curvature row through the vertex
    // of its coefficient at the vertex times the row. A row exists where
    // both neighbours along its direction are in the grid, as for the
    // computation nodes and border value nodes of a grid without inactive
    // cells.
    template < index_t dimension >
    [[nodiscard]] CurvatureNormalWindow< dimension > curvature_normal_window(
        const std::array< int, dimension >& before,
        const std::array< int, dimension >& after, double node_weight,
        const std::array< double,
            internal::FDMCurvatureMinimizationImpl<
                dimension >::NB_DERIVATIVES >& contributions )
    {
        using Core = internal::FDMCurvatureMinimizationImpl< dimension >;
        CurvatureNormalWindow< dimension > window;
        for ( local_index_t direction = 0; direction < Core::NB_DERIVATIVES;
              ++direction )
        {
            const auto& step
                = internal::derivative_direction< dimension >( direction );
            const auto weight = node_weight * contributions[direction];
            // The vertex is the position-th of the row's three.
            for ( int position = 0; position < 3; ++position )
            {
                bool inside { true };
                for ( int other = 0; other < 3; other += 2 )
                {
                    for ( local_index_t axis = 0; axis < dimension; ++axis )
                    {
                        const auto shift = ( other - 1 ) * step[axis]
                            + ( 1 - position ) * step[axis];
                        inside = inside && shift >= -before[axis]
                            && shift <= after[axis];
                    }
                }
                if ( !inside )
                {
                    continue;
                }
                for ( int other = 0; other < 3; ++other )
                {
                    std::array< int, dimension > offset;
                    for ( local_index_t axis = 0; axis < dimension; ++axis )
                    {
                        offset[axis] = ( other - position ) * step[axis];
                    }
                    const auto entry = window.index( offset );
                    window.values[entry] += weight
                        * Core::CURVATURE_STENCIL[position] * weight
                        * Core::CURVATURE_STENCIL[other];
                    window.used[entry] = true;
                }
            }
        }
        return window;
    }
} // namespace quarn::detail
