#pragma once

#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

#include "sparse_rows.hpp"

namespace quarn::detail
{
    struct NormalEquations;

    // A symmetric matrix stored by the upper triangle of its rows (diagonal
    // included), in the 32-bit indices of the normal equations, whose lower
    // columns these are: half the memory and the memory traffic of storing
    // both halves, which is what bounds the products on large grids.
    class SymmetricRows
    {
    public:
        SymmetricRows() = default;

        // Takes over the lower half of the normal matrix, which is left
        // without one.
        explicit SymmetricRows( NormalEquations& normal );

        [[nodiscard]] index_t nb_rows() const
        {
            return nb_rows_;
        }

        [[nodiscard]] std::size_t nb_entries() const
        {
            return values_.size();
        }

        // result = M x, in parallel over fixed row blocks, each adding its
        // entries below the diagonal into its own buffer: the same result
        // whatever the scheduling.
        void multiply(
            std::span< const double > x, std::span< double > result );

        [[nodiscard]] std::vector< double > diagonal() const;

        // Sum of the absolute values of each whole row.
        [[nodiscard]] std::vector< double > absolute_row_sums() const;

        // Rᵀ-side product of a Galerkin triple with the upper rows: Pᵀ U P
        // where U is the upper triangle with its diagonal scaled by
        // diagonal_factor (½ makes the transposed sum the whole product).
        [[nodiscard]] SparseRows upper_galerkin_product(
            const SparseRows& restriction, const SparseRows& prolongation,
            double diagonal_factor ) const;

        // Both halves, by rows.
        [[nodiscard]] SparseRows full() const;

    private:
        index_t nb_rows_ { 0 };
        std::vector< int > row_starts_;
        std::vector< int > columns_;
        std::vector< double > values_;
        // Per block: first row, and the sums below the diagonal from that
        // row on.
        std::vector< index_t > block_starts_;
        std::vector< std::vector< double > > block_sums_;
    };

    // Pᵀ M P from the half product B = Pᵀ U P (diagonal halved): B + Bᵀ.
    [[nodiscard]] SparseRows symmetrised( const SparseRows& half );
} // namespace quarn::detail
