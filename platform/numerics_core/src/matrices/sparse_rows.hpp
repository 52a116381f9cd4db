#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include <absl/functional/function_ref.h>

#include <corvane/basic/common.hpp>

namespace quarn::detail
{
    struct NormalEquations;

    // A sparse matrix stored by rows, each row's columns in no set order.
    struct SparseRows
    {
        index_t nb_rows { 0 };
        index_t nb_columns { 0 };
        std::vector< std::size_t > row_starts;
        std::vector< index_t > columns;
        std::vector< double > values;

        // result = M x, in parallel over rows.
        void multiply(
            std::span< const double > x, std::span< double > result ) const;

        // result = Mᵀ x, in parallel over fixed row blocks, each summing
        // into its own buffer: no transposed copy, and the same result
        // whatever the scheduling.
        void multiply_transposed(
            std::span< const double > x, std::span< double > result ) const;

        [[nodiscard]] std::size_t memory_bytes() const
        {
            return row_starts.size() * sizeof( std::size_t )
                + columns.size() * ( sizeof( index_t ) + sizeof( double ) );
        }
    };

    // Adds value at column of the row being built; repeated columns add up.
    using RowEmitter = absl::FunctionRef< void( index_t, double ) >;

    // Builds each row in parallel from a visitor that emits its entries.
    [[nodiscard]] SparseRows build_sparse_rows( index_t nb_rows,
        index_t nb_columns,
        absl::FunctionRef< void( index_t, RowEmitter ) > row_entries );

    [[nodiscard]] SparseRows transpose( const SparseRows& matrix );

    // The full matrix of a symmetric one given by half: list i holds the
    // entries of row i on and after the diagonal (equivalently column i's
    // lower half), `indices` their other index. Rows come out sorted when
    // the lists are.
    [[nodiscard]] SparseRows full_from_half( std::span< const int > starts,
        std::span< const int > indices, std::span< const double > values );

    // Both halves of the symmetric normal matrix.
    [[nodiscard]] SparseRows full_normal_matrix(
        const NormalEquations& normal );
} // namespace quarn::detail
