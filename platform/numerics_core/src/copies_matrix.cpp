/*
 * Builds, multiplies and expands a block-sparse matrix stored by block rows, where each stored
 * block pairs a block row with a block column. A block is either one scalar standing for that
 * multiple of the identity or a dense k×k block stored row-major. build_copies_matrix splits the
 * rows into chunks handled in parallel, merges each row's blocks by column in a per-thread
 * RowAccumulator and appends the row to its chunk's RowChunk. Serial prefix sums then give each
 * chunk its offsets, and a second parallel pass copies the chunks into the flat arrays.
 */
#include "copies_matrix.hpp"

#include <algorithm>
#include <cmath>

#include <tbb/enumerable_thread_specific.h>

#include <corvane/basic/parallel_for.hpp>

#include "unknown_blocks.hpp"

namespace
{
    using quarn::index_t;
    using quarn::NO_ID;
    using quarn::detail::CopiesMatrix;

    // The product with the block size known to the compiler, which then
    // keeps a vertex's sums in registers.
    template < index_t size >
    void multiply_blocks( const CopiesMatrix& matrix,
        std::span< const double > x, std::span< double > result )
    {
        // Each vertex writes only its own k entries of result and overwrites them, so threads
        // share no output and result need not be zeroed first.
        quarn::parallel_for( matrix.nb_vertices(),
            [&]( index_t vertex )
            {
                double sums[size] {};
                for ( auto b = matrix.row_starts[vertex];
                      b < matrix.row_starts[vertex + 1]; b++ )
                {
                    // The k entries of x for the block's column.
                    const auto* other
                        = x.data() + std::size_t { matrix.columns[b] } * size;
                    const auto* values = matrix.block_values( b );
                    // A scalar block s acts as s times the identity, so each entry of x meets only
                    // the matching entry of the result.
                    if ( !matrix.is_dense( b ) )
                    {
                        for ( index_t j = 0; j < size; j++ )
                        {
                            sums[j] += values[0] * other[j];
                        }
                        continue;
                    }
                    // Dense values are row-major: entry (j, i) at j * size + i multiplies x's
                    // entry i into sum j.
                    for ( index_t j = 0; j < size; j++ )
                    {
                        for ( index_t i = 0; i < size; i++ )
                        {
                            sums[j] += values[j * size + i] * other[i];
                        }
                    }
                }
                auto* out = result.data() + std::size_t { vertex } * size;
                for ( index_t j = 0; j < size; j++ )
                {
                    out[j] = sums[j];
                }
            } );
    }

    // Tries sizes 1 to MAX_BLOCK_SIZE in turn and runs the first one equal to block_size: for
    // block_size 3, dispatch<1> passes to <2>, which passes to <3>, which multiplies. At
    // MAX_BLOCK_SIZE the check is not compiled, which ends the recursion.
    template < index_t size = 1 >
    void dispatch( const CopiesMatrix& matrix, std::span< const double > x,
        std::span< double > result )
    {
        if constexpr ( size < quarn::detail::MAX_BLOCK_SIZE )
        {
            if ( matrix.block_size != size )
            {
                dispatch< size + 1 >( matrix, x, result );
                return;
            }
        }
        multiply_blocks< size >( matrix, x, result );
    }

    // The rows built by one chunk of vertices, before they are joined.
    struct RowChunk
    {
        // Number of blocks in each row of the chunk; columns and dense have one entry per block,
        // and values holds 1 value per scalar block and k² per dense block, in block order.
        std::vector< index_t > lengths;
        std::vector< index_t > columns;
        std::vector< std::uint8_t > dense;
        std::vector< double > values;
    };

    constexpr index_t NB_CHUNKS = 128;

    // One row being built: a value per column, and a dense block for the
    // columns that received one.
    struct RowAccumulator
    {
        explicit RowAccumulator( index_t nb_columns )
            : position( nb_columns, NO_ID )
        {
        }

        // Each column's slot in the current row, or NO_ID; sized to all columns for a direct
        // lookup, while store resets only the touched slots so clearing costs the row's length.
        std::vector< index_t > position;
        std::vector< index_t > columns;
        std::vector< double > scalars;
        // For each slot, the index of its k×k block in dense_blocks, or NO_ID while the slot is
        // still a scalar.
        std::vector< index_t > dense_index;
        std::vector< double > dense_blocks;

        void add( index_t column, std::span< const double > block,
            double factor, index_t k )
        {
            if ( position[column] == NO_ID )
            {
                position[column] = static_cast< index_t >( columns.size() );
                columns.push_back( column );
                scalars.push_back( 0. );
                dense_index.push_back( NO_ID );
            }
            const auto c = position[column];
            // Scalar blocks add up in scalars for as long as the column has no dense block.
            if ( block.size() == 1 && dense_index[c] == NO_ID )
            {
                scalars[c] += factor * block[0];
                return;
            }
            const auto k2 = std::size_t { k } * k;
            // The first k×k block for a column gets k² zeros with the scalar so far on the
            // diagonal; a scalar 2 followed by block B with factor 1 gives 2I + B.
            if ( dense_index[c] == NO_ID )
            {
                dense_index[c]
                    = static_cast< index_t >( dense_blocks.size() / k2 );
                dense_blocks.resize( dense_blocks.size() + k2, 0. );
                for ( index_t j = 0; j < k; j++ )
                {
                    dense_blocks[dense_index[c] * k2 + j * k + j] = scalars[c];
                }
            }
            auto* values = dense_blocks.data() + dense_index[c] * k2;
            // Once the slot is dense, a scalar adds to each diagonal entry.
            if ( block.size() == 1 )
            {
                for ( index_t j = 0; j < k; j++ )
                {
                    values[j * k + j] += factor * block[0];
                }
                return;
            }
            // Any other block is taken as k² values in the same row-major layout.
            for ( std::size_t e = 0; e < k2; e++ )
            {
                values[e] += factor * block[e];
            }
        }

        // Appends the row to the chunk and clears it.
        void store( RowChunk& chunk, index_t k )
        {
            const auto k2 = std::size_t { k } * k;
            // Blocks keep the order in which their columns first appeared in the row; they are not
            // sorted.
            chunk.lengths.push_back( static_cast< index_t >( columns.size() ) );
            for ( std::size_t c = 0; c < columns.size(); c++ )
            {
                // Leaves position all NO_ID again for the next row.
                position[columns[c]] = NO_ID;
                chunk.columns.push_back( columns[c] );
                const auto dense = dense_index[c] != NO_ID;
                chunk.dense.push_back( dense ? 1 : 0 );
                if ( dense )
                {
                    const auto* values
                        = dense_blocks.data() + dense_index[c] * k2;
                    chunk.values.insert(
                        chunk.values.end(), values, values + k2 );
                }
                else
                {
                    chunk.values.push_back( scalars[c] );
                }
            }
            // clear keeps the capacity for the next row.
            columns.clear();
            scalars.clear();
            dense_index.clear();
            dense_blocks.clear();
        }
    };
} // namespace

namespace quarn::detail
{
    double CopiesMatrix::mean_diagonal( std::size_t block ) const
    {
        if ( !is_dense( block ) )
        {
            // A scalar block s is s times the identity, so its mean diagonal is s.
            return values[value_starts[block]];
        }
        double trace { 0 };
        for ( index_t j = 0; j < block_size; j++ )
        {
            trace += block_values( block )[j * block_size + j];
        }
        // For example, diagonal 1, 2 and 6 with k = 3 gives 3.
        return trace / static_cast< double >( block_size );
    }

    double CopiesMatrix::norm( std::size_t block ) const
    {
        if ( !is_dense( block ) )
        {
            // Frobenius norm of s times the k×k identity, without expanding it: s = 2 and k = 3
            // give about 3.46.
            return std::abs( values[value_starts[block]] )
                * std::sqrt( static_cast< double >( block_size ) );
        }
        double sum { 0 };
        // value_starts[block + 1] bounds the block; for the last block it is the sentinel set in
        // build_copies_matrix.
        for ( auto p = value_starts[block]; p < value_starts[block + 1]; p++ )
        {
            sum += values[p] * values[p];
        }
        return std::sqrt( sum );
    }

    void CopiesMatrix::multiply(
        std::span< const double > x, std::span< double > result ) const
    {
        dispatch( *this, x, result );
    }

    SparseRows CopiesMatrix::rows() const
    {
        const auto k = block_size;
        return build_sparse_rows( size(), size(),
            [&]( index_t row, RowEmitter emit )
            {
                // Scalar row r is entry j of block row r / k: with k = 3, row 7 is entry 1 of
                // block row 2. Its columns are columns[b] * k + i, and zero entries are not
                // emitted.
                const auto vertex = row / k;
                const auto j = row % k;
                for ( auto b = row_starts[vertex]; b < row_starts[vertex + 1];
                      b++ )
                {
                    for ( index_t i = 0; i < k; i++ )
                    {
                        const auto value = entry( b, j, i );
                        if ( value != 0 )
                        {
                            emit( columns[b] * k + i, value );
                        }
                    }
                }
            } );
    }

    CopiesMatrix build_copies_matrix( index_t block_size, index_t nb_rows,
        index_t nb_columns,
        absl::FunctionRef< void( index_t, CopiesBlockEmitter ) > row_blocks )
    {
        const auto k2 = std::size_t { block_size } * block_size;
        // Chunks hold at least 64 rows, with about NB_CHUNKS of them for large systems: 10000 rows
        // give grain 79 and 127 chunks, and 100 rows give grain 64 and 2 chunks.
        const auto grain = std::max< index_t >( 64, nb_rows / NB_CHUNKS + 1 );
        const auto nb_chunks = ( nb_rows + grain - 1 ) / grain;
        std::vector< RowChunk > chunks( nb_chunks );
        // One accumulator per thread, each with a position array over all nb_columns, reused
        // across that thread's rows because store clears it.
        tbb::enumerable_thread_specific< RowAccumulator > rows { [&]
            { return RowAccumulator { nb_columns }; } };
        parallel_for( nb_chunks,
            [&]( index_t chunk_id )
            {
                auto& chunk = chunks[chunk_id];
                auto& row = rows.local();
                // The last chunk may hold fewer rows.
                const auto end = std::min( nb_rows, ( chunk_id + 1 ) * grain );
                for ( auto r = chunk_id * grain; r < end; r++ )
                {
                    row_blocks( r,
                        [&]( index_t column, std::span< const double > block,
                            double factor )
                        { row.add( column, block, factor, block_size ); } );
                    // Called for every row, even one with no block, so lengths has one entry per
                    // row and row_starts below lines up with the global rows.
                    row.store( chunk, block_size );
                }
            } );
        CopiesMatrix matrix;
        matrix.block_size = block_size;
        matrix.row_starts.assign( std::size_t { nb_rows } + 1, 0 );
        std::vector< std::size_t > block_offsets( nb_chunks + 1, 0 );
        std::vector< std::size_t > value_offsets( nb_chunks + 1, 0 );
        // Chunk chunk_id's row r is global row chunk_id * grain + r. For example, chunk 0 with
        // lengths 3 and 2 sets row_starts[1] = 3, row_starts[2] = 5 and block_offsets[1] = 5;
        // value_offsets counts values the same way.
        for ( index_t chunk_id = 0; chunk_id < nb_chunks; chunk_id++ )
        {
            const auto& chunk = chunks[chunk_id];
            auto start = block_offsets[chunk_id];
            for ( std::size_t r = 0; r < chunk.lengths.size(); r++ )
            {
                start += chunk.lengths[r];
                matrix.row_starts[chunk_id * grain + r + 1] = start;
            }
            block_offsets[chunk_id + 1] = start;
            value_offsets[chunk_id + 1]
                = value_offsets[chunk_id] + chunk.values.size();
        }
        matrix.columns.resize( block_offsets.back() );
        matrix.value_starts.resize( block_offsets.back() + 1 );
        matrix.values.resize( value_offsets.back() );
        // Sentinel so that value_starts[b + 1] also bounds the last block.
        matrix.value_starts.back() = value_offsets.back();
        // Each chunk writes only the ranges its offsets give it, so the chunks copy in parallel.
        parallel_for( nb_chunks,
            [&]( index_t chunk_id )
            {
                auto& chunk = chunks[chunk_id];
                auto block = block_offsets[chunk_id];
                auto value = value_offsets[chunk_id];
                std::copy( chunk.values.begin(), chunk.values.end(),
                    matrix.values.begin()
                        + static_cast< std::ptrdiff_t >( value ) );
                for ( std::size_t c = 0; c < chunk.columns.size(); c++ )
                {
                    matrix.columns[block] = chunk.columns[c];
                    matrix.value_starts[block++] = value;
                    // The next block's values start k² further on after a dense block and 1
                    // further on after a scalar one.
                    value += chunk.dense[c] != 0 ? k2 : 1;
                }
                // Frees the chunk's buffers as soon as they are copied, so the chunked and flat
                // copies overlap only chunk by chunk.
                chunk = {};
            } );
        return matrix;
    }
} // namespace quarn::detail
