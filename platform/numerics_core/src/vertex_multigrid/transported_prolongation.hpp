#pragma once

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"
#include "vertex_multigrid/block_aggregation.hpp"
#include "vertex_multigrid/unknown_blocks.hpp"

namespace quarn::detail
{
    struct BlockCoarsening
    {
        // From the coarse unknowns to the fine ones.
        SparseRows prolongation;
        // One block per aggregate, one unknown per slot that its basis
        // carries.
        UnknownBlocks coarse_blocks;
    };

    // Piecewise prolongation of the slots of each aggregate: the root's
    // slots, carried to every member along the tree by the orthogonal
    // matrix nearest to their coupling block (the plain copy of an edge
    // Laplacian, the rotation, reflection or permutation of a connection
    // Laplacian), the result orthonormalised per aggregate. A slot that no
    // member carries has no coarse unknown.
    [[nodiscard]] BlockCoarsening transported_prolongation(
        const SparseRows& matrix, const UnknownBlocks& blocks,
        const BlockAggregates& aggregates );

    // (I − ω D⁻¹ A_b) P: the coarse basis smoothed by one damped Jacobi
    // step over the couplings between blocks alone (A_b, with the diagonal
    // D of A), ω = 4 / 3 over the Gershgorin bound of D⁻¹A_b. Leaving out
    // the couplings within a block keeps each basis vector on its slot
    // where the blocks are coupled slot by slot, as in copies of an edge
    // Laplacian: the coarse matrices stay as sparse as they can.
    [[nodiscard]] SparseRows smoothed_prolongation( const SparseRows& matrix,
        const UnknownBlocks& blocks, const SparseRows& prolongation );
} // namespace quarn::detail
