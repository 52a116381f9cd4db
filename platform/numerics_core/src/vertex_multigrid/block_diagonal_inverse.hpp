#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"
#include "vertex_multigrid/copies_matrix.hpp"
#include "vertex_multigrid/unknown_blocks.hpp"

namespace quarn::detail
{
    // The inverses of the diagonal blocks of a symmetric positive
    // semi-definite matrix, one block per vertex: smoothing vertex by vertex
    // settles the stiff couplings between the unknowns of a vertex (heavily
    // weighted constraint rows) at once, where a Jacobi smoother would need
    // as many steps as their weight. A block that is itself diagonal keeps
    // its diagonal only; a singular block gets its pseudo-inverse.
    class BlockDiagonalInverse
    {
    public:
        BlockDiagonalInverse() = default;

        BlockDiagonalInverse(
            const SparseRows& matrix, const UnknownBlocks& blocks );

        // The blocks of the vertices, whose unknowns are consecutive.
        explicit BlockDiagonalInverse( const CopiesMatrix& matrix );

        // z = D⁻¹ r, in parallel over the blocks.
        void apply( const UnknownBlocks& blocks, std::span< const double > r,
            std::span< double > z ) const;

    private:
        void size_blocks( const UnknownBlocks& blocks );

        // Start of each block's values: its n × n inverse by rows, or its n
        // inverse diagonal entries when diagonal_ is set.
        std::vector< std::size_t > offsets_;
        std::vector< double > values_;
        std::vector< std::uint8_t > diagonal_;
    };
} // namespace quarn::detail
