#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <absl/functional/function_ref.h>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"

namespace quarn::detail
{
    // A matrix by blocks of block_size × block_size between vertices, unknown
    // v · block_size + j being slot j of vertex v, each block either a
    // multiple of the identity (one value) or dense (by rows). Copies of
    // one scalar operator tied at some vertices, as the harmonic
    // coefficients of a frame field are, take this form with dense blocks
    // only where the copies are tied: a product then reads one value per
    // vertex pair instead of one per unknown pair, and the coarse levels
    // keep the form.
    struct CopiesMatrix
    {
        index_t block_size { 0 };
        // Blocks of each vertex's row.
        std::vector< std::size_t > row_starts;
        // Per block: its column vertex, whether it is dense, and the start
        // of its values.
        std::vector< index_t > columns;
        std::vector< std::uint8_t > dense;
        std::vector< std::size_t > value_starts;
        std::vector< double > values;
        // The values in single precision, for the products of a multigrid
        // cycle: half the memory traffic, which bounds them, and still a
        // fixed operator.
        std::vector< float > rounded_values;

        [[nodiscard]] index_t nb_vertices() const
        {
            return row_starts.empty()
                ? 0
                : static_cast< index_t >( row_starts.size() - 1 );
        }

        [[nodiscard]] index_t size() const
        {
            return nb_vertices() * block_size;
        }

        [[nodiscard]] std::size_t nb_blocks() const
        {
            return columns.size();
        }

        [[nodiscard]] bool is_dense( std::size_t block ) const
        {
            return dense[block] != 0;
        }

        [[nodiscard]] const double* block_values( std::size_t block ) const
        {
            return values.data() + value_starts[block];
        }

        // Entry (i, j) of a block.
        [[nodiscard]] double entry(
            std::size_t block, index_t i, index_t j ) const
        {
            if ( is_dense( block ) )
            {
                return block_values( block )[i * block_size + j];
            }
            return i == j ? values[value_starts[block]] : 0.;
        }

        // Mean of the diagonal of a block.
        [[nodiscard]] double mean_diagonal( std::size_t block ) const;

        // Frobenius norm of a block.
        [[nodiscard]] double norm( std::size_t block ) const;

        // result = M x, in parallel over the vertices.
        void multiply(
            std::span< const double > x, std::span< double > result ) const;

        // Keeps the values in single precision too, or only.
        void round_values( bool keep_values );

        // result = M̃ x with the single-precision values, summed in double.
        void multiply_rounded(
            std::span< const double > x, std::span< double > result ) const;

        // The same matrix by rows of unknowns.
        [[nodiscard]] SparseRows rows() const;
    };

    // Adds factor times a block to the row being built: one value for a
    // multiple of the identity, block_size² values (by rows) for a dense
    // block. Blocks of one column add up.
    using CopiesBlockEmitter = absl::FunctionRef< void(
        index_t, std::span< const double >, double ) >;

    // dense (block_size² values by rows) += factor · block, a block as
    // CopiesBlockEmitter takes it.
    inline void add_scaled_block( double* dense, index_t block_size,
        std::span< const double > block, double factor )
    {
        if ( block.size() == 1 )
        {
            for ( index_t j = 0; j < block_size; j++ )
            {
                dense[j * block_size + j] += factor * block[0];
            }
            return;
        }
        for ( std::size_t e = 0; e < block.size(); e++ )
        {
            dense[e] += factor * block[e];
        }
    }

    // Builds each row of blocks in parallel from a visitor that emits its
    // blocks (nb_columns of them at most). A block stays a multiple of the
    // identity while only such blocks are added to it.
    [[nodiscard]] CopiesMatrix build_copies_matrix( index_t block_size,
        index_t nb_rows, index_t nb_columns,
        absl::FunctionRef< void( index_t, CopiesBlockEmitter ) > row_blocks );
} // namespace quarn::detail
