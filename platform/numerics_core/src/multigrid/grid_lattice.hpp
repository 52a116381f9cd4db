#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

namespace quarn::detail
{
    inline constexpr index_t MAX_LATTICE_DIMENSION = 3;

    // A step between two lattice nodes, axis by axis.
    using LatticeOffset = std::array< int, MAX_LATTICE_DIMENSION >;

    // The nodes' positions, the box around them and its dense index.
    class Lattice
    {
    public:
        // Nothing when the positions are not distinct points of a reasonably
        // full box numbered in lexicographic order (last axis slowest).
        [[nodiscard]] static std::optional< Lattice > create(
            index_t dimension, std::span< const index_t > positions );

        [[nodiscard]] index_t dimension() const
        {
            return dimension_;
        }

        [[nodiscard]] std::int64_t linear_index( index_t node ) const
        {
            std::int64_t linear { 0 };
            for ( index_t axis = 0; axis < dimension_; axis++ )
            {
                linear += ( coordinate( node, axis ) - lowest_[axis] )
                    * strides_[axis];
            }
            return linear;
        }

        [[nodiscard]] std::int64_t linear_offset(
            const LatticeOffset& offset ) const;

        [[nodiscard]] index_t node_at( std::int64_t linear ) const
        {
            return node_at_[static_cast< std::size_t >( linear )];
        }

        [[nodiscard]] std::int64_t coordinate(
            index_t node, index_t axis ) const
        {
            return positions_[std::size_t { node } * dimension_ + axis];
        }

    private:
        Lattice( index_t dimension, std::span< const index_t > positions )
            : dimension_ { dimension }
            , positions_ { positions }
        {
        }

        bool compute_box( std::size_t nb_nodes );

        index_t dimension_;
        std::span< const index_t > positions_;
        std::array< std::int64_t, MAX_LATTICE_DIMENSION > lowest_ {};
        std::array< std::int64_t, MAX_LATTICE_DIMENSION > strides_ {};
        std::size_t volume_ { 0 };
        std::vector< index_t > node_at_;
    };

    // The offsets from a node to the later nodes it shares a stencil with:
    // one or two steps along an axis or a diagonal, as differences of linear
    // indices in the lattice box, increasing; the node itself comes first.
    // A pair of nodes whose indices differ by a slot's offset belongs to that
    // slot, whatever steps lead from one to the other: the slot is read back
    // by the same difference.
    class LatticeStencil
    {
    public:
        static constexpr int NO_SLOT = -1;

        explicit LatticeStencil( const Lattice& lattice );

        [[nodiscard]] int size() const
        {
            return static_cast< int >( linear_offsets_.size() );
        }

        // The slot of a difference of linear indices (never negative), or
        // NO_SLOT.
        [[nodiscard]] int slot( std::int64_t linear_offset ) const
        {
            return linear_offset < static_cast< std::int64_t >(
                       slot_of_linear_offset_.size() )
                ? slot_of_linear_offset_[static_cast< std::size_t >(
                    linear_offset )]
                : NO_SLOT;
        }

        [[nodiscard]] std::int64_t linear_offset( int slot ) const
        {
            return linear_offsets_[static_cast< std::size_t >( slot )];
        }

    private:
        std::vector< int > slot_of_linear_offset_;
        std::vector< std::int64_t > linear_offsets_;
    };
} // namespace quarn::detail
