/*
 * Groups unknowns into blocks in compressed form. A counting pass sizes each block, a prefix sum
 * turns the sizes into starts, and a placing pass lists each block's unknowns by increasing
 * unknown index while recording each one's position. consecutive_unknown_blocks only expands
 * per-block counts into a block_of array and reuses the same construction.
 */
#include "vertex_multigrid/unknown_blocks.hpp"

namespace quarn::detail
{
    UnknownBlocks unknown_blocks( index_t block_size, index_t nb_blocks,
        std::vector< index_t > block_of, std::vector< std::uint8_t > slots )
    {
        UnknownBlocks blocks;
        blocks.block_size = block_size;
        blocks.block_of = std::move( block_of );
        blocks.slots = std::move( slots );
        const auto nb_unknowns
            = static_cast< index_t >( blocks.block_of.size() );
        blocks.starts.assign( std::size_t { nb_blocks } + 1, 0 );
        // Every block_of entry must be below nb_blocks. For example, block_of {1, 0, 1} with 2
        // blocks counts {0, 1, 2}, and the prefix sum below makes it {0, 1, 3}.
        for ( const auto block : blocks.block_of )
        {
            blocks.starts[block + 1]++;
        }
        for ( index_t block = 0; block < nb_blocks; block++ )
        {
            blocks.starts[block + 1] += blocks.starts[block];
        }
        blocks.unknowns.resize( nb_unknowns );
        blocks.local_index.resize( nb_unknowns );
        auto next = blocks.starts;
        // Unknowns are placed by increasing index, so the example gives unknowns {1, 0, 2} and
        // local_index {0, 0, 1}.
        for ( index_t unknown = 0; unknown < nb_unknowns; unknown++ )
        {
            const auto block = blocks.block_of[unknown];
            blocks.local_index[unknown] = static_cast< std::uint8_t >(
                next[block] - blocks.starts[block] );
            blocks.unknowns[next[block]++] = unknown;
        }
        return blocks;
    }

    UnknownBlocks consecutive_unknown_blocks( index_t block_size,
        std::span< const index_t > counts, std::vector< std::uint8_t > slots )
    {
        std::vector< index_t > block_of;
        block_of.reserve( slots.size() );
        const auto nb_blocks = static_cast< index_t >( counts.size() );
        for ( index_t block = 0; block < nb_blocks; block++ )
        {
            // slots must hold one entry per unknown, the sum of the counts in all, in the same
            // block-after-block order.
            block_of.insert( block_of.end(), counts[block], block );
        }
        return unknown_blocks(
            block_size, nb_blocks, std::move( block_of ), std::move( slots ) );
    }
} // namespace quarn::detail
