#pragma once

#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"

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

        // The upper rows, compressed.
        SymmetricRows( std::vector< int > row_starts,
            std::vector< int > columns, std::vector< double > values );

        // The same in single precision only, for coarse levels whose
        // products are all taken in single precision: every reader then
        // takes those values.
        SymmetricRows( std::vector< int > row_starts,
            std::vector< int > columns, std::vector< float > values );

        [[nodiscard]] index_t nb_rows() const
        {
            return row_starts_.empty()
                ? 0
                : static_cast< index_t >( row_starts_.size() - 1 );
        }

        [[nodiscard]] std::size_t nb_entries() const
        {
            return columns_.size();
        }

        // visit( column, value ) for the stored entries of a row.
        template < typename Visitor >
        void for_each_in_row( index_t row, Visitor&& visit ) const
        {
            for ( auto p = row_starts_[row]; p < row_starts_[row + 1]; p++ )
            {
                visit( static_cast< index_t >( columns_[p] ), value( p ) );
            }
        }

        // result = M x, in parallel over fixed row blocks, each adding its
        // entries below the diagonal into its own buffer: the same result
        // whatever the scheduling.
        void multiply(
            std::span< const double > x, std::span< double > result );

        // Keeps a single-precision copy of the values for
        // multiply_rounded.
        void round_values();

        // result = M̃ x with the single-precision values, summed in double:
        // two thirds of the memory traffic of multiply, which bounds the
        // smoothing products on large grids, and still a fixed symmetric
        // operator.
        void multiply_rounded(
            std::span< const double > x, std::span< double > result );

        // Frees the double values once the single-precision copy is all
        // that is read: multiply then reads the copy too. Does nothing
        // without a copy.
        void keep_rounded_values_only();

        [[nodiscard]] bool has_rounded_values() const
        {
            return !rounded_values_.empty();
        }

        [[nodiscard]] std::vector< double > diagonal() const;

        // Sum of the absolute values of each whole row.
        [[nodiscard]] std::vector< double > absolute_row_sums() const;

        // Pᵀ U P (R = Pᵀ), U being the upper triangle with its diagonal
        // scaled by diagonal_factor: with ½, this half product plus its
        // transpose is the Galerkin product Pᵀ M P.
        [[nodiscard]] SparseRows upper_galerkin_product(
            const SparseRows& restriction, const SparseRows& prolongation,
            double diagonal_factor ) const;

        // Both halves, by rows.
        [[nodiscard]] SparseRows full() const;

    private:
        [[nodiscard]] double value( int p ) const
        {
            const auto slot = static_cast< std::size_t >( p );
            return values_.empty() ? static_cast< double >( rounded_values_[slot] )
                                   : values_[slot];
        }

        void size_blocks();

        template < typename Value >
        void multiply_with( std::span< const Value > values,
            std::span< const double > x, std::span< double > result );

        std::vector< int > row_starts_;
        std::vector< int > columns_;
        std::vector< double > values_;
        std::vector< float > rounded_values_;
        // Per block: first row, and the sums below the diagonal from that
        // row on.
        std::vector< index_t > block_starts_;
        std::vector< std::vector< double > > block_sums_;
    };

    // B + Bᵀ for the half product B of upper_galerkin_product.
    [[nodiscard]] SymmetricRows symmetrised( const SparseRows& half );
} // namespace quarn::detail
