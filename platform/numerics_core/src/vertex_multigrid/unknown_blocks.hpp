#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

namespace quarn::detail
{
    // Largest number of unknowns a vertex carries.
    inline constexpr index_t MAX_BLOCK_SIZE = 16;
    // Slot of an unknown that is none of a vertex's own (a free parameter
    // tied to several vertices): it forms a block of its own.
    inline constexpr std::uint8_t NO_SLOT = 0xFF;

    // The unknowns of a level grouped by mesh vertex, or by aggregate of
    // vertices on the coarse levels. A block has up to block_size slots,
    // the same quantities at every vertex; a slot may be missing (a locked
    // variable). A block lists its unknowns by increasing slot.
    struct UnknownBlocks
    {
        index_t block_size { 0 };
        std::vector< index_t > starts;
        std::vector< index_t > unknowns;
        // Per unknown.
        std::vector< std::uint8_t > slots;
        std::vector< index_t > block_of;
        // Position of each unknown in its block's list.
        std::vector< std::uint8_t > local_index;

        [[nodiscard]] index_t nb_blocks() const
        {
            return starts.empty() ? 0
                                  : static_cast< index_t >( starts.size() - 1 );
        }

        [[nodiscard]] index_t size( index_t block ) const
        {
            return starts[block + 1] - starts[block];
        }

        [[nodiscard]] std::span< const index_t > members( index_t block ) const
        {
            return { unknowns.data() + starts[block], size( block ) };
        }

        // Whether the block is a vertex's (or an aggregate's) rather than a
        // lone unknown, which has no place on the coarse levels.
        [[nodiscard]] bool has_slots( index_t block ) const
        {
            return size( block ) > 0
                && slots[unknowns[starts[block]]] != NO_SLOT;
        }
    };

    // Blocks from the block and slot of each unknown; the unknowns of a
    // block keep their order.
    [[nodiscard]] UnknownBlocks unknown_blocks( index_t block_size,
        index_t nb_blocks, std::vector< index_t > block_of,
        std::vector< std::uint8_t > slots );

    // Blocks of consecutive unknowns: block b holds counts[b] unknowns with
    // the given slots, block after block.
    [[nodiscard]] UnknownBlocks consecutive_unknown_blocks( index_t block_size,
        std::span< const index_t > counts, std::vector< std::uint8_t > slots );
} // namespace quarn::detail
