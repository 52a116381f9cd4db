#pragma once

#include <span>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"
#include "vertex_multigrid/block_aggregation.hpp"
#include "vertex_multigrid/copies_matrix.hpp"

namespace quarn::detail
{
    // Per vertex, the projection onto the directions of its unknowns that
    // its own block holds at most a set multiple as stiffly as its
    // couplings with other vertices do; stored only where some direction
    // is stiffer. Heavily weighted constraint rows of a vertex hold such
    // directions: the smoother settles them, and a coarse basis that kept
    // them would carry the constraint of one vertex over its aggregate.
    struct StiffProjections
    {
        index_t block_size { 0 };
        // Per vertex: the index of its projection, or NO_ID.
        std::vector< index_t > index;
        // Per projection: the dimension of the directions kept.
        std::vector< index_t > ranks;
        // block_size² entries per projection: the projection by rows, and
        // an orthonormal basis of the kept directions, one per row.
        std::vector< double > projections;
        std::vector< double > bases;

        [[nodiscard]] bool empty() const
        {
            return ranks.empty();
        }

        [[nodiscard]] const double* projection( index_t vertex ) const
        {
            return empty() || index[vertex] == NO_ID ? nullptr
                                                     : projections.data()
                    + std::size_t { index[vertex] } * block_size * block_size;
        }

        [[nodiscard]] const double* basis( index_t vertex ) const
        {
            return bases.data()
                + std::size_t { index[vertex] } * block_size * block_size;
        }

        // x ← Π x, vertex by vertex.
        void apply( std::span< double > x ) const;
    };

    // A coarsening of copies of one operator: every slot is carried
    // unchanged between vertices, so one scalar prolongation from the
    // aggregates to the vertices serves all slots alike, up to the stiff
    // projections: P = Π (P_s ⊗ I). The coarse matrix Pᵀ M P keeps the
    // form of M.
    struct CopiesCoarsening
    {
        StiffProjections projections;
        // P_s, smoothed by one damped Jacobi step over the couplings
        // between vertices, as transported_prolongation's are.
        SparseRows prolongation;
        // Its transpose.
        SparseRows restriction;
        CopiesMatrix coarse;
    };

    [[nodiscard]] CopiesCoarsening coarsen_copies(
        const CopiesMatrix& matrix, const BlockAggregates& aggregates );

    // The Frobenius norms of the blocks between distinct vertices, as
    // aggregation strengths.
    [[nodiscard]] SparseRows copies_couplings( const CopiesMatrix& matrix );

    // y = (M ⊗ I) x: y[r · block_size + j] = Σ_c M_rc x[c · block_size + j].
    void multiply_copies( const SparseRows& matrix, index_t block_size,
        std::span< const double > x, std::span< double > y );
} // namespace quarn::detail
