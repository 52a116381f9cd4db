#pragma once

#include <optional>
#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"
#include "vertex_multigrid/copies_matrix.hpp"
#include "vertex_multigrid/unknown_blocks.hpp"

namespace quarn::detail
{
    struct NormalEquations;

    // The normal equations of a mesh system (see
    // set_linear_solver_vertex_blocks) reduced to the vertices' own
    // unknowns. An unknown beyond them that shares rows with one vertex
    // alone (a free parameter of that vertex's constraint) is eliminated
    // into the vertex's diagonal block by its Schur complement, and found
    // back from the vertex's values after the solve: the reduced system has
    // the same solution on the unknowns it keeps. Unknowns tied to several
    // vertices stay, each a block of its own.
    class VertexCondensation
    {
    public:
        // From the lower half of the normal matrix.
        VertexCondensation( const NormalEquations& normal, index_t block_size,
            index_t nb_vertices );

        // The unknowns of the full system that the reduced one keeps, in
        // order.
        [[nodiscard]] std::span< const index_t > kept() const
        {
            return kept_;
        }

        // Over the kept unknowns.
        [[nodiscard]] const UnknownBlocks& blocks() const
        {
            return blocks_;
        }

        // The reduced matrix as copies of one scalar operator between
        // vertices, when it is one: every vertex has all its slots, no
        // unknown stays on its own, and the couplings between vertices join
        // equal slots with one value for all of them.
        [[nodiscard]] std::optional< CopiesMatrix > copies(
            const NormalEquations& normal ) const;

        // The reduced matrix by rows, from both halves of the normal
        // matrix.
        [[nodiscard]] SparseRows reduced( const SparseRows& matrix ) const;

        // The reduced right-hand side.
        [[nodiscard]] std::vector< double > reduced_rhs(
            std::span< const double > rhs ) const;

        // Sets the eliminated unknowns of x (a vector of the full system)
        // from its kept ones.
        void recover(
            std::span< const double > rhs, std::span< double > x ) const;

    private:
        // The unknowns eliminated into one vertex block, and the dense
        // pieces of their elimination.
        struct Elimination
        {
            index_t block { NO_ID };
            std::vector< index_t > unknowns;
            // A_tt⁻¹ (t × t), A_ts (t × the block's s slots), and the
            // correction −A_tsᵀ A_tt⁻¹ A_ts of the block (s × s), by rows.
            std::vector< double > inverse;
            std::vector< double > coupling;
            std::vector< double > correction;
        };

        void eliminate( const SparseRows& later_rows, index_t first_later,
            Elimination& elimination );

        index_t block_size_ { 0 };
        std::vector< index_t > kept_;
        // Per unknown of the full system: its index among the kept ones,
        // NO_ID when eliminated.
        std::vector< index_t > reduced_index_;
        UnknownBlocks blocks_;
        std::vector< Elimination > eliminations_;
        // Per block: its elimination, or NO_ID.
        std::vector< index_t > elimination_of_block_;
    };
} // namespace quarn::detail
