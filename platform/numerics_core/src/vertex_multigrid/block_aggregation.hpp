#pragma once

#include <vector>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"
#include "vertex_multigrid/unknown_blocks.hpp"

namespace quarn::detail
{
    // Aggregates of strongly coupled blocks, each grown from a root as a
    // tree: every other member hangs from a member it is strongly coupled
    // with, along which its unknowns are related to the root's.
    struct BlockAggregates
    {
        index_t nb_aggregates { 0 };
        // Per block: its aggregate, NO_ID for a block without slots (left
        // to the smoother).
        std::vector< index_t > owner;
        // Per block: the member it hangs from, NO_ID for a root.
        std::vector< index_t > parent;
        // The members of each aggregate, every parent before its children.
        std::vector< index_t > starts;
        std::vector< index_t > members;
    };

    // Between blocks with slots: the Frobenius norm of the matrix block
    // joining them, by rows of blocks.
    [[nodiscard]] SparseRows block_couplings(
        const SparseRows& matrix, const UnknownBlocks& blocks );

    // Two blocks are strongly coupled when their coupling (a positive
    // strength per pair of blocks, such as block_couplings) is at least a
    // set share of the largest of either block's row. Greedy aggregation
    // in block order: a block whose strong neighbours are all free becomes
    // a root and takes them, the rest join the aggregate of their strongest
    // neighbour, the leftovers group among themselves. Blocks without
    // slots are left out.
    [[nodiscard]] BlockAggregates aggregate_blocks(
        const SparseRows& couplings, const UnknownBlocks& blocks );
} // namespace quarn::detail
