/*
 * Operations on row-stored sparse matrices: products by M and Mᵀ, building from per-row visitors,
 * transposing, and expanding a symmetric matrix given by half. build_sparse_rows fills fixed
 * chunks of rows in parallel and then joins them in chunk order. transpose relies on
 * transpose_by_blocks, so each transposed row's order does not depend on the scheduling.
 * full_normal_matrix passes the normal equations' column storage to full_from_half.
 */
#include "matrices/sparse_rows.hpp"

#include <algorithm>
#include <numeric>

#include <corvane/basic/parallel_for.hpp>

#include "assembly/normal_equations.hpp"
#include "matrices/block_transpose.hpp"

namespace
{
    using quarn::index_t;

    // Rows built by one chunk, before they are joined.
    struct RowChunk
    {
        // Entry count of each row of the chunk, in row order; columns and values hold the rows
        // back to back.
        std::vector< index_t > lengths;
        std::vector< index_t > columns;
        std::vector< double > values;
    };

    constexpr index_t NB_CHUNKS_PER_THREAD = 8;
    constexpr index_t NB_TRANSPOSED_BLOCKS = 8;
} // namespace

namespace quarn::detail
{
    void SparseRows::multiply(
        std::span< const double > x, std::span< double > result ) const
    {
        parallel_for( nb_rows,
            [&]( index_t row )
            {
                double sum { 0 };
                for ( auto p = row_starts[row]; p < row_starts[row + 1]; p++ )
                {
                    sum += values[p] * x[columns[p]];
                }
                result[row] = sum;
            } );
    }

    void SparseRows::multiply_transposed(
        std::span< const double > x, std::span< double > result ) const
    {
        // Rounded up, so the last blocks may be empty: with 20 rows the size is 3, and block 7
        // starts at min(20, 21) = 20 and has no rows.
        const auto block_size
            = ( nb_rows + NB_TRANSPOSED_BLOCKS - 1 ) / NB_TRANSPOSED_BLOCKS;
        // One full-width buffer per block: NB_TRANSPOSED_BLOCKS times nb_columns doubles in all.
        std::vector< std::vector< double > > sums( NB_TRANSPOSED_BLOCKS );
        parallel_for( NB_TRANSPOSED_BLOCKS,
            [&]( index_t block )
            {
                auto& sum = sums[block];
                sum.assign( nb_columns, 0. );
                const auto begin = std::min( nb_rows, block * block_size );
                const auto end = std::min( nb_rows, begin + block_size );
                for ( auto row = begin; row < end; row++ )
                {
                    for ( auto p = row_starts[row]; p < row_starts[row + 1];
                          p++ )
                    {
                        sum[columns[p]] += values[p] * x[row];
                    }
                }
            } );
        // Buffers are added in fixed block order, so the rounding is the same on every run.
        parallel_for( nb_columns,
            [&]( index_t column )
            {
                double total { 0 };
                for ( const auto& sum : sums )
                {
                    total += sum[column];
                }
                result[column] = total;
            } );
    }

    SparseRows build_sparse_rows( index_t nb_rows, index_t nb_columns,
        absl::FunctionRef< void( index_t, RowEmitter ) > row_entries )
    {
        // At least 256 rows per chunk. With 1,000,000 rows, the grain is 1000000 / 128 + 1 = 7813,
        // giving 128 chunks. With no rows, there are no chunks.
        const auto grain = std::max< index_t >(
            256, nb_rows / ( NB_CHUNKS_PER_THREAD * 16 ) + 1 );
        const auto nb_chunks = ( nb_rows + grain - 1 ) / grain;
        std::vector< RowChunk > chunks( nb_chunks );
        parallel_for( nb_chunks,
            [&]( index_t chunk_id )
            {
                auto& chunk = chunks[chunk_id];
                // Position of each column in the row being built, or NO_ID.
                std::vector< index_t > position( nb_columns, NO_ID );
                const auto begin = chunk_id * grain;
                const auto end = std::min( nb_rows, begin + grain );
                chunk.lengths.reserve( end - begin );
                for ( auto row = begin; row < end; row++ )
                {
                    const auto row_start = chunk.columns.size();
                    row_entries( row,
                        [&]( index_t column, double value )
                        {
                            // The first time a column is seen in the row, its slot is recorded;
                            // later entries for that column add to the same value.
                            if ( position[column] == NO_ID )
                            {
                                position[column] = static_cast< index_t >(
                                    chunk.columns.size() );
                                chunk.columns.push_back( column );
                                chunk.values.push_back( value );
                            }
                            else
                            {
                                chunk.values[position[column]] += value;
                            }
                        } );
                    // Only the slots this row touched are reset. That keeps position entirely
                    // NO_ID for the next row, at a cost proportional to the row rather than to
                    // nb_columns.
                    for ( auto p = row_start; p < chunk.columns.size(); p++ )
                    {
                        position[chunk.columns[p]] = NO_ID;
                    }
                    chunk.lengths.push_back( static_cast< index_t >(
                        chunk.columns.size() - row_start ) );
                }
            } );
        SparseRows matrix;
        matrix.nb_rows = nb_rows;
        matrix.nb_columns = nb_columns;
        matrix.row_starts.assign( nb_rows + 1, 0 );
        std::vector< std::size_t > chunk_offsets( nb_chunks + 1, 0 );
        // A sequential prefix sum: each chunk's rows start at chunk_id * grain, and their ends are
        // its running offset plus the lengths so far.
        for ( index_t chunk_id = 0; chunk_id < nb_chunks; chunk_id++ )
        {
            chunk_offsets[chunk_id + 1]
                = chunk_offsets[chunk_id] + chunks[chunk_id].columns.size();
            auto start = chunk_offsets[chunk_id];
            const auto first_row = chunk_id * grain;
            for ( std::size_t r = 0; r < chunks[chunk_id].lengths.size(); r++ )
            {
                start += chunks[chunk_id].lengths[r];
                matrix.row_starts[first_row + r + 1] = start;
            }
        }
        // Chunk after chunk, each freed once copied: the matrix's pages are
        // touched as the chunks' are given back, so that the two are never
        // both whole in memory.
        matrix.columns.reserve( chunk_offsets.back() );
        matrix.values.reserve( chunk_offsets.back() );
        for ( auto& chunk : chunks )
        {
            matrix.columns.insert(
                matrix.columns.end(), chunk.columns.begin(), chunk.columns.end() );
            matrix.values.insert(
                matrix.values.end(), chunk.values.begin(), chunk.values.end() );
            // Releases the chunk's memory as soon as it has been copied.
            chunk = {};
        }
        return matrix;
    }

    SparseRows transpose( const SparseRows& matrix )
    {
        SparseRows result;
        result.nb_rows = matrix.nb_columns;
        result.nb_columns = matrix.nb_rows;
        // Each transposed row lists its entries by increasing column.
        result.row_starts = transpose_by_blocks(
            matrix.nb_rows, matrix.nb_columns, NB_TRANSPOSED_BLOCKS,
            [&]( index_t row, const auto& visit )
            {
                for ( auto p = matrix.row_starts[row];
                      p < matrix.row_starts[row + 1]; p++ )
                {
                    visit( matrix.columns[p], p );
                }
            },
            [&]( std::size_t total )
            {
                result.columns.resize( total );
                result.values.resize( total );
            },
            [&]( std::size_t slot, index_t row, std::size_t p )
            {
                result.columns[slot] = row;
                result.values[slot] = matrix.values[p];
            } );
        return result;
    }

    // First pass counts entries. Row i gets every entry of list i, and each off-diagonal index j
    // gets one more mirrored entry. For example, list 0 holding columns 0 and 2 gives row 0 a
    // count of 2 and row 2 a count of 1. Every index must lie in [0, size).
    SparseRows full_from_half( std::span< const int > starts,
        std::span< const int > indices, std::span< const double > values )
    {
        const auto size = static_cast< index_t >( starts.size() - 1 );
        SparseRows result;
        result.nb_rows = size;
        result.nb_columns = size;
        result.row_starts.assign( std::size_t { size } + 1, 0 );
        for ( index_t i = 0; i < size; i++ )
        {
            result.row_starts[i + 1]
                += static_cast< std::size_t >( starts[i + 1] - starts[i] );
            for ( auto p = starts[i]; p < starts[i + 1]; p++ )
            {
                if ( static_cast< index_t >( indices[p] ) != i )
                {
                    result.row_starts[static_cast< std::size_t >( indices[p] )
                        + 1]++;
                }
            }
        }
        std::partial_sum( result.row_starts.begin(), result.row_starts.end(),
            result.row_starts.begin() );
        result.columns.resize( result.row_starts.back() );
        result.values.resize( result.row_starts.back() );
        // next[i] is row i's write cursor, starting at its row start.
        std::vector< std::size_t > next(
            result.row_starts.begin(), result.row_starts.end() - 1 );
        // List i gives row i its entries on and after the diagonal, and
        // mirrors into the later rows as their entries before it.
        for ( index_t i = 0; i < size; i++ )
        {
            for ( auto p = starts[i]; p < starts[i + 1]; p++ )
            {
                const auto j = static_cast< index_t >( indices[p] );
                const auto value = values[static_cast< std::size_t >( p )];
                auto slot = next[i]++;
                result.columns[slot] = j;
                result.values[slot] = value;
                // When j is above i, row j receives this mirror before list j is reached. Its
                // mirrored entries therefore come first, by increasing i, followed by its own.
                if ( j != i )
                {
                    slot = next[j]++;
                    result.columns[slot] = i;
                    result.values[slot] = value;
                }
            }
        }
        return result;
    }

    SparseRows full_normal_matrix( const NormalEquations& normal )
    {
        // The lower half stored by columns is, by symmetry, the rows' part on and after the
        // diagonal.
        return full_from_half(
            normal.column_starts, normal.row_indices, normal.values );
    }
} // namespace quarn::detail
