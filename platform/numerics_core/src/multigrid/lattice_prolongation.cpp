/*
 * Coarsens a set of fine lattice positions for a quadratic-spline prolongation. Each fine node at
 * p along an axis is tied to coarse node floor(p/2) and to the neighbour on the side p leans to;
 * the coarse nodes are all those that any fine node reaches. They are marked in parallel in a
 * dense box around the fine set, then numbered in one sequential pass that also writes the
 * returned positions, dimension integers per node. Positions so scattered that the box would be
 * mostly empty give no result.
 */
#include "multigrid/lattice_prolongation.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>

#include <corvane/basic/parallel_for.hpp>

namespace
{
    using quarn::index_t;
    using quarn::NO_ID;

    constexpr index_t MAX_DIMENSION = 3;
    // A dense index of the coarse lattice larger than this many times the
    // unknowns means scattered positions: not a grid.
    constexpr std::size_t MAX_LATTICE_SPREAD = 8;

    // Coarse node below the fine position along one axis, floor( p / 2 ).
    std::int32_t coarse_below( std::int32_t position )
    {
        // Rounds towards minus infinity: -1 gives -1, 5 gives 2.
        return position >= 0 ? position / 2 : -( ( 1 - position ) / 2 );
    }

    // The two coarse neighbours of a fine position along one axis, the
    // nearer first.
    std::array< std::int32_t, 2 > axis_spline( std::int32_t position )
    {
        const auto below = coarse_below( position );
        // 5 is odd and gives {2, 3}; 4 is even and gives {2, 1}.
        const auto odd = position - 2 * below == 1;
        return { below, odd ? below + 1 : below - 1 };
    }
} // namespace

namespace quarn::detail
{
    std::optional< std::vector< std::int32_t > > quadratic_spline_coarsening(
        index_t dimension, std::span< const std::int32_t > positions )
    {
        const auto nb_fine
            = static_cast< index_t >( positions.size() / dimension );
        // Each fine node touches 2^dimension coarse nodes, one bit of corner per axis.
        const index_t nb_corners = 1u << dimension;
        std::array< std::int32_t, MAX_DIMENSION > lowest {};
        std::array< std::int32_t, MAX_DIMENSION > highest {};
        lowest.fill( std::numeric_limits< std::int32_t >::max() );
        highest.fill( std::numeric_limits< std::int32_t >::min() );
        for ( index_t fine = 0; fine < nb_fine; fine++ )
        {
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                const auto coarse
                    = coarse_below( positions[fine * dimension + axis] );
                // Widening by one coarse step on each side covers both spline neighbours of every
                // fine node.
                lowest[axis] = std::min( lowest[axis], coarse - 1 );
                highest[axis] = std::max( highest[axis], coarse + 1 );
            }
        }
        std::array< std::size_t, MAX_DIMENSION > extent {};
        std::size_t lattice_size { 1 };
        for ( index_t axis = 0; axis < dimension; axis++ )
        {
            extent[axis] = nb_fine == 0
                ? 0
                : static_cast< std::size_t >( highest[axis] - lowest[axis] )
                    + 1;
            lattice_size *= extent[axis];
        }
        // The slack of 1024 lets small sets through: 1000 fine nodes allow up to 9024 box slots.
        if ( lattice_size > MAX_LATTICE_SPREAD * nb_fine + 1024 )
        {
            return std::nullopt;
        }
        const auto lattice_index = [&]( std::span< const std::int32_t > node )
        {
            std::size_t index { 0 };
            for ( index_t axis = dimension; axis-- > 0; )
            {
                index = index * extent[axis]
                    + static_cast< std::size_t >( node[axis] - lowest[axis] );
            }
            return index;
        };
        const auto corner_node = [&]( index_t fine, index_t corner )
        {
            std::array< std::int32_t, MAX_DIMENSION > node {};
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                const auto spline
                    = axis_spline( positions[fine * dimension + axis] );
                // Bit axis of corner picks the near (0) or far (1) neighbour; corner 2 in 2D is
                // near along axis 0 and far along axis 1.
                node[axis] = spline[( corner >> axis ) & 1u];
            }
            return node;
        };

        std::vector< index_t > coarse_id( lattice_size, NO_ID );
        parallel_for( nb_fine,
            [&]( index_t fine )
            {
                // Every writer stores the same value, so relaxed order is enough; only whether a
                // slot left NO_ID matters.
                for ( index_t corner = 0; corner < nb_corners; corner++ )
                {
                    const auto node = corner_node( fine, corner );
                    // Neighbours mark the same nodes.
                    std::atomic_ref< index_t > {
                        coarse_id[lattice_index( { node.data(), dimension } )]
                    }
                        .store( 0, std::memory_order_relaxed );
                }
            } );
        std::vector< std::int32_t > coarse_positions;
        index_t nb_coarse { 0 };
        // The sequential scan in box order, axis 0 fastest, numbers the marked slots 0, 1, ... and
        // appends their positions in the same order, so coarse ids rise with box index.
        for ( std::size_t index = 0; index < lattice_size; index++ )
        {
            if ( coarse_id[index] == NO_ID )
            {
                continue;
            }
            coarse_id[index] = nb_coarse++;
            auto rest = index;
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                coarse_positions.push_back(
                    static_cast< std::int32_t >( rest % extent[axis] )
                    + lowest[axis] );
                rest /= extent[axis];
            }
        }

        // An empty fine set gives a box of size 0 and no coarse positions.
        return coarse_positions;
    }
} // namespace quarn::detail
