/*
 * Builds a dense index over integer node positions that fill most of their bounding box, and the
 * table of linear-index differences that link a node to later nodes one or two steps away.
 * Lattice::create computes the box and its strides through compute_box, then records each node at
 * its linear index while checking the numbering. LatticeStencil turns unit steps into offsets with
 * those strides and maps each distinct offset back to a slot.
 */
#include "multigrid/grid_lattice.hpp"

#include <algorithm>
#include <limits>

namespace
{
    using quarn::index_t;
    using quarn::detail::LatticeOffset;
    using quarn::detail::MAX_LATTICE_DIMENSION;

    // A lattice box larger than this many times the nodes is too sparse to
    // index densely.
    constexpr std::size_t MAX_LATTICE_SPREAD = 2;

    // Later axes weigh more, as in the nodes' numbering: a positive key
    // leads to a later node.
    int lexicographic_key( const LatticeOffset& offset )
    {
        // Balanced base 3 over components in -1..1: each non-zero step gets its own non-zero key,
        // whose sign is that of its last non-zero axis. Example: (1, -1, 0) gives 1 − 3 = -2.
        constexpr int BASE = 3;
        int key { 0 };
        for ( auto axis = MAX_LATTICE_DIMENSION; axis-- > 0; )
        {
            key = key * BASE + offset[axis];
        }
        return key;
    }

    // Every step to a neighbour across a face, an edge or a corner.
    std::vector< LatticeOffset > unit_steps( index_t dimension )
    {
        std::vector< LatticeOffset > steps;
        // 3^dimension codes, each read as base-3 digits minus one per axis; dropping the zero step
        // leaves 2, 8 or 26 steps.
        const auto nb_codes = dimension == 1 ? 3 : dimension == 2 ? 9 : 27;
        for ( int code = 0; code < nb_codes; code++ )
        {
            LatticeOffset step {};
            auto rest = code;
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                step[axis] = rest % 3 - 1;
                rest /= 3;
            }
            if ( step != LatticeOffset {} )
            {
                steps.push_back( step );
            }
        }
        return steps;
    }
} // namespace

namespace quarn::detail
{
    std::optional< Lattice > Lattice::create(
        index_t dimension, std::span< const index_t > positions )
    {
        Lattice lattice { dimension, positions };
        const auto nb_nodes = positions.size() / dimension;
        if ( nb_nodes == 0 || !lattice.compute_box( nb_nodes ) )
        {
            return std::nullopt;
        }
        lattice.node_at_.assign( lattice.volume_, NO_ID );
        std::int64_t previous { -1 };
        for ( index_t node = 0; node < nb_nodes; node++ )
        {
            const auto linear = lattice.linear_index( node );
            // Strictly increasing linear indices reject repeated positions and any numbering other
            // than last axis slowest. Example: in a 2×2 box, (0,0), (1,0), (0,1) give 0, 1, 2.
            if ( linear <= previous )
            {
                return std::nullopt;
            }
            lattice.node_at_[static_cast< std::size_t >( linear )] = node;
            previous = linear;
        }
        return lattice;
    }

    std::int64_t Lattice::linear_offset( const LatticeOffset& offset ) const
    {
        std::int64_t linear { 0 };
        for ( index_t axis = 0; axis < dimension_; axis++ )
        {
            linear += offset[axis] * strides_[axis];
        }
        return linear;
    }

    bool Lattice::compute_box( std::size_t nb_nodes )
    {
        std::array< std::int64_t, MAX_LATTICE_DIMENSION > highest {};
        lowest_.fill( std::numeric_limits< std::int64_t >::max() );
        highest.fill( std::numeric_limits< std::int64_t >::min() );
        for ( std::size_t node = 0; node < nb_nodes; node++ )
        {
            for ( index_t axis = 0; axis < dimension_; axis++ )
            {
                const std::int64_t value = positions_[node * dimension_ + axis];
                lowest_[axis] = std::min( lowest_[axis], value );
                highest[axis] = std::max( highest[axis], value );
            }
        }
        // The check runs after each axis, so a sparse box stops as soon as its partial volume is
        // too large: 6 nodes in a 3×2 box (6 ≤ 12) pass, and in a 5×5 box (25) they fail.
        const auto largest = MAX_LATTICE_SPREAD * nb_nodes;
        std::size_t volume { 1 };
        for ( index_t axis = 0; axis < dimension_; axis++ )
        {
            // Strides are running products of the extents, with the first axis fastest: a 4×3 box
            // has strides 1 and 4.
            strides_[axis] = static_cast< std::int64_t >( volume );
            volume *= static_cast< std::size_t >(
                highest[axis] - lowest_[axis] + 1 );
            if ( volume > largest )
            {
                return false;
            }
        }
        volume_ = volume;
        return true;
    }

    LatticeStencil::LatticeStencil( const Lattice& lattice )
    {
        linear_offsets_.push_back( 0 );
        for ( const auto& step : unit_steps( lattice.dimension() ) )
        {
            // Keeps the one step of each opposite pair that has a positive key, so each pair of
            // neighbours is listed once, from its earlier node.
            if ( lexicographic_key( step ) < 0 )
            {
                continue;
            }
            auto twice = step;
            for ( auto& value : twice )
            {
                value *= 2;
            }
            linear_offsets_.push_back( lattice.linear_offset( step ) );
            linear_offsets_.push_back( lattice.linear_offset( twice ) );
        }
        // A box only a few nodes wide maps different steps to one offset.
        std::sort( linear_offsets_.begin(), linear_offsets_.end() );
        linear_offsets_.erase(
            std::unique( linear_offsets_.begin(), linear_offsets_.end() ),
            linear_offsets_.end() );
        // Dense inverse table up to the largest offset, with the gaps at NO_SLOT. Example: a 2D
        // box 4 wide keeps (1,0), (-1,1), (0,1), (1,1), giving offsets 0, 1, 2, 3, 4, 5, 6, 8, 10:
        // nine slots, with 7 and 9 unmapped.
        slot_of_linear_offset_.assign(
            static_cast< std::size_t >( linear_offsets_.back() ) + 1, NO_SLOT );
        for ( std::size_t slot = 0; slot < linear_offsets_.size(); slot++ )
        {
            slot_of_linear_offset_[static_cast< std::size_t >(
                linear_offsets_[slot] )]
                = static_cast< int >( slot );
        }
    }
} // namespace quarn::detail
