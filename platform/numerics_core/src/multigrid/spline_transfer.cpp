/*
 * Builds the quadratic-spline prolongation between a fine and a coarse integer lattice from node
 * positions, without storing its entries. index_box fits a dense box around each position list and
 * maps box cells to node numbers; create builds both boxes once and refuses repeated positions.
 * prolong gathers each fine value from up to 2^dimension coarse neighbours with weights 3/4 and
 * 1/4 per axis. restrict_to applies the transpose through for_each_fine, and matrix assembles that
 * same transpose as rows and transposes it into explicit storage.
 */
#include "multigrid/spline_transfer.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include <corvane/basic/parallel_for.hpp>

namespace
{
    using quarn::index_t;

    // Floor of position / 2 for either sign: C++ division truncates toward zero, so negatives use
    // -((1 - p) / 2). For example p = -3 gives -2, p = -2 gives -1 and p = 5 gives 2. The result
    // is the coarse lattice coordinate at or below a fine one.
    std::int64_t coarse_below( std::int64_t position )
    {
        return position >= 0 ? position / 2 : -( ( 1 - position ) / 2 );
    }
} // namespace

namespace quarn::detail
{
    // Fits a box around the interleaved positions, widened by margin on each side, with x fastest
    // (stride[0] = 1). Axes at or past dimension get extent 1, so all three strides stay usable.
    // Lookup stays the identity (nodes empty) when margin is 0 and node i already sits at box
    // index i, as with {5, 6, 7}. Otherwise a dense table maps each box index to its node, with
    // NO_ID in holes, so {7, 5} gives [1, NO_ID, 0]. Returns false at the first repeated position,
    // leaving the table partly filled.
    bool SplineTransfer::index_box( Box& box, index_t dimension,
        std::span< const std::int32_t > positions, std::int64_t margin )
    {
        const auto nb_nodes = positions.size() / dimension;
        std::array< std::int64_t, 3 > highest {};
        box.lowest.fill( 0 );
        // With no nodes, lowest stays 0 and every extent is 1: a volume of 1 whose single slot
        // ends as NO_ID.
        if ( nb_nodes > 0 )
        {
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                box.lowest[axis] = std::numeric_limits< std::int64_t >::max();
                highest[axis] = std::numeric_limits< std::int64_t >::min();
            }
        }
        for ( std::size_t i = 0; i < positions.size(); i++ )
        {
            const auto axis = i % dimension;
            box.lowest[axis] = std::min(
                box.lowest[axis], std::int64_t { positions[i] } - margin );
            highest[axis]
                = std::max( highest[axis], std::int64_t { positions[i] } + margin );
        }
        std::int64_t volume { 1 };
        for ( index_t axis = 0; axis < 3; axis++ )
        {
            box.extent[axis] = axis < dimension && nb_nodes > 0
                ? highest[axis] - box.lowest[axis] + 1
                : 1;
            box.stride[axis] = volume;
            volume *= box.extent[axis];
        }
        const auto linear_of = [&]( std::size_t node )
        {
            std::int64_t linear { 0 };
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                linear
                    += ( std::int64_t { positions[node * dimension + axis] }
                           - box.lowest[axis] )
                    * box.stride[axis];
            }
            return linear;
        };
        // The identity needs the nodes to fill the box exactly and in x-fastest order; any margin
        // leaves border cells with no node.
        auto in_order = margin == 0
            && volume == static_cast< std::int64_t >( nb_nodes );
        for ( std::size_t node = 0; node < nb_nodes && in_order; node++ )
        {
            in_order = linear_of( node ) == static_cast< std::int64_t >( node );
        }
        box.nodes.clear();
        if ( in_order )
        {
            return true;
        }
        box.nodes.assign( static_cast< std::size_t >( volume ), NO_ID );
        for ( std::size_t node = 0; node < nb_nodes; node++ )
        {
            auto& slot = box.nodes[static_cast< std::size_t >( linear_of( node ) )];
            if ( slot != NO_ID )
            {
                return false;
            }
            slot = static_cast< index_t >( node );
        }
        return true;
    }

    // Both boxes get margin 0, and a repeated position in either the fine or the coarse list
    // yields nullopt.
    std::optional< SplineTransfer > SplineTransfer::create( index_t dimension,
        std::vector< std::int32_t > fine_positions,
        std::span< const std::int32_t > coarse_positions )
    {
        SplineTransfer transfer;
        transfer.dimension_ = dimension;
        transfer.nb_fine_
            = static_cast< index_t >( fine_positions.size() / dimension );
        transfer.nb_coarse_
            = static_cast< index_t >( coarse_positions.size() / dimension );
        transfer.fine_positions_ = std::move( fine_positions );
        transfer.coarse_positions_.assign(
            coarse_positions.begin(), coarse_positions.end() );
        if ( !index_box( transfer.fine_, dimension, transfer.fine_positions_, 0 )
            || !index_box( transfer.coarse_, dimension,
                transfer.coarse_positions_, 0 ) )
        {
            return std::nullopt;
        }
        return transfer;
    }

    void SplineTransfer::prolong(
        std::span< const double > coarse, std::span< double > fine ) const
    {
        // Per axis and fine coordinate, the box offsets of its near and far
        // coarse nodes (or -1 outside the coarse box): the same for every
        // fine node on that plane.
        std::array< std::vector< std::array< std::int64_t, 2 > >, 3 > steps;
        // Fine coordinate p has its near coarse node at floor(p / 2), weight 3/4. Its far node,
        // weight 1/4, is floor(p / 2) + 1 for odd p and floor(p / 2) - 1 for even p. So p = 5
        // takes 3/4 of coarse 2 and 1/4 of coarse 3, and p = 4 takes 3/4 of 2 and 1/4 of 1. This
        // matches the 1/4, 3/4, 3/4, 1/4 that for_each_fine spreads over fine 2c - 1 to 2c + 2.
        for ( index_t axis = 0; axis < dimension_; axis++ )
        {
            auto& axis_steps = steps[axis];
            axis_steps.resize( static_cast< std::size_t >( fine_.extent[axis] ) );
            for ( std::int64_t q = 0; q < fine_.extent[axis]; q++ )
            {
                const auto p = q + fine_.lowest[axis];
                const auto below = coarse_below( p );
                const auto odd = p - 2 * below == 1;
                const std::array< std::int64_t, 2 > nodes { below,
                    odd ? below + 1 : below - 1 };
                for ( std::size_t k = 0; k < 2; k++ )
                {
                    // Offsets are premultiplied by the coarse stride, so a corner's coarse box
                    // index is their plain sum over axes.
                    const auto offset = nodes[k] - coarse_.lowest[axis];
                    axis_steps[static_cast< std::size_t >( q )][k]
                        = offset >= 0 && offset < coarse_.extent[axis]
                        ? offset * coarse_.stride[axis]
                        : -1;
                }
            }
        }
        // Each corner picks near or far per axis from one bit, and its weight is the product of
        // the per-axis weights. With every neighbour present the weights sum to 1. Neighbours
        // outside the coarse box or at NO_ID holes are dropped without renormalising.
        const index_t nb_corners = 1u << dimension_;
        parallel_for( nb_fine_,
            [&]( index_t f )
            {
                std::array< const std::array< std::int64_t, 2 >*, 3 > at {};
                for ( index_t axis = 0; axis < dimension_; axis++ )
                {
                    at[axis] = &steps[axis][static_cast< std::size_t >(
                        fine_positions_[std::size_t { f } * dimension_ + axis]
                        - fine_.lowest[axis] )];
                }
                double sum { 0 };
                for ( index_t corner = 0; corner < nb_corners; corner++ )
                {
                    std::int64_t linear { 0 };
                    double weight { 1 };
                    bool inside { true };
                    for ( index_t axis = 0; axis < dimension_; axis++ )
                    {
                        const auto far = ( corner >> axis & 1u ) != 0;
                        const auto offset = ( *at[axis] )[far ? 1 : 0];
                        weight *= far ? 0.25 : 0.75;
                        inside = inside && offset >= 0;
                        linear += offset;
                    }
                    if ( !inside )
                    {
                        continue;
                    }
                    const auto c = coarse_.node( linear );
                    if ( c != NO_ID )
                    {
                        sum += weight * coarse[c];
                    }
                }
                fine[f] = sum;
            } );
    }

    void SplineTransfer::restrict_to(
        std::span< const double > fine, std::span< double > coarse ) const
    {
        // Gathering per coarse node instead of scattering from fine nodes means each task writes
        // only its own entry. Each sum also follows for_each_fine's z, y, x order whatever the
        // thread count.
        parallel_for( nb_coarse_,
            [&]( index_t c )
            {
                double sum { 0 };
                for_each_fine( c, [&]( index_t f, double weight )
                    { sum += weight * fine[f]; } );
                coarse[c] = sum;
            } );
    }

    // Rows of the restriction come straight from for_each_fine; transposing them gives P with one
    // row per fine node, holding the weights prolong recomputes on the fly.
    SparseRows SplineTransfer::matrix() const
    {
        const auto restriction = build_sparse_rows( nb_coarse_, nb_fine_,
            [&]( index_t c, RowEmitter emit ) { for_each_fine( c, emit ); } );
        return transpose( restriction );
    }
} // namespace quarn::detail
