/*
 * Implements a sparse matrix of k × k blocks, each either a multiple of the identity stored as one
 * value or a dense block stored by rows, with a row's values laid out one after another in block
 * order. build_copies_matrix fills it in two parallel passes over a row callback: the first marks
 * each row's columns and which are dense, sizing everything once, and the second accumulates
 * values in a per-thread RowAccumulator and writes them in place. multiply picks a kernel with the
 * block size fixed at compile time, and round_values keeps a float copy for multiply_rounded.
 */
#include "vertex_multigrid/copies_matrix.hpp"

#include <algorithm>
#include <cmath>

#include <tbb/enumerable_thread_specific.h>

#include <corvane/basic/parallel_for.hpp>

#include "vertex_multigrid/unknown_blocks.hpp"

namespace
{
    using quarn::index_t;
    using quarn::NO_ID;
    using quarn::detail::CopiesMatrix;

    // The product with the block size known to the compiler, which then
    // keeps a vertex's sums in registers. The values of a row follow each
    // other, one per multiple of the identity and size² per dense block.
    template < index_t size, typename Value >
    void multiply_blocks( const CopiesMatrix& matrix,
        std::span< const Value > all_values, std::span< const double > x,
        std::span< double > result )
    {
        quarn::parallel_for( matrix.nb_vertices(),
            [&]( index_t vertex )
            {
                // Sums for the vertex's slots start at zero; every slot of result is overwritten
                // below.
                double sums[size] {};
                const auto first = matrix.row_starts[vertex];
                // The row's values run on from its first block's start, so one pointer walks them
                // in block order.
                const auto* values
                    = all_values.data() + matrix.value_starts[first];
                for ( auto b = first; b < matrix.row_starts[vertex + 1]; b++ )
                {
                    const auto* other
                        = x.data() + std::size_t { matrix.columns[b] } * size;
                    // A multiple of the identity scales every slot alike.
                    if ( matrix.dense[b] == 0 )
                    {
                        const double value = *values++;
                        for ( index_t j = 0; j < size; j++ )
                        {
                            sums[j] += value * other[j];
                        }
                        continue;
                    }
                    for ( index_t j = 0; j < size; j++ )
                    {
                        for ( index_t i = 0; i < size; i++ )
                        {
                            // Float values from the rounded copy are widened, so the sums stay in
                            // double.
                            sums[j]
                                += static_cast< double >( values[j * size + i] )
                                * other[i];
                        }
                    }
                    values += size * size;
                }
                auto* out = result.data() + std::size_t { vertex } * size;
                for ( index_t j = 0; j < size; j++ )
                {
                    out[j] = sums[j];
                }
            } );
    }

    template < typename Value, index_t size = 1 >
    void dispatch( const CopiesMatrix& matrix, std::span< const Value > values,
        std::span< const double > x, std::span< double > result )
    {
        // Sizes are tried in turn: block_size 3 goes through dispatch with size 1 and 2 to
        // multiply_blocks with size 3.
        if constexpr ( size < quarn::detail::MAX_BLOCK_SIZE )
        {
            if ( matrix.block_size != size )
            {
                dispatch< Value, size + 1 >( matrix, values, x, result );
                return;
            }
        }
        multiply_blocks< size, Value >( matrix, values, x, result );
    }

    // One row being built: a value per column, and a dense block for the
    // columns that received one.
    struct RowAccumulator
    {
        explicit RowAccumulator( index_t nb_columns )
            : position( nb_columns, NO_ID )
        {
        }

        // position maps a column to its slot in columns, or NO_ID, and must be all NO_ID between
        // rows.
        std::vector< index_t > position;
        std::vector< index_t > columns;
        std::vector< double > scalars;
        // Per slot, the index of its dense block in dense_blocks, or NO_ID while the column is
        // still a multiple of the identity.
        std::vector< index_t > dense_index;
        std::vector< double > dense_blocks;

        // Notes a block without its values.
        void mark( index_t column, bool dense )
        {
            // mark keeps no scalars; the sizing pass reads columns and dense_index and then calls
            // clear.
            if ( position[column] == NO_ID )
            {
                position[column] = static_cast< index_t >( columns.size() );
                columns.push_back( column );
                dense_index.push_back( NO_ID );
            }
            if ( dense )
            {
                dense_index[position[column]] = 0;
            }
        }

        void clear()
        {
            for ( const auto column : columns )
            {
                position[column] = NO_ID;
            }
            columns.clear();
            scalars.clear();
            dense_index.clear();
            dense_blocks.clear();
        }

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
            // Scalar contributions add up while the column stays a multiple of the identity:
            // adding {2} with factor 3 gives 6.
            if ( block.size() == 1 && dense_index[c] == NO_ID )
            {
                scalars[c] += factor * block[0];
                return;
            }
            const auto k2 = std::size_t { k } * k;
            // The first dense contribution turns the accumulated scalar into a diagonal, so 6
            // followed by a dense B gives 6 I + B.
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
            quarn::detail::add_scaled_block(
                dense_blocks.data() + dense_index[c] * k2, k, block, factor );
        }

        // Writes the row at its place in the matrix and clears it.
        void write( CopiesMatrix& matrix, index_t row )
        {
            const auto k = matrix.block_size;
            const auto k2 = std::size_t { k } * k;
            // The caller sets value_starts at the row's first block; each later block's start
            // follows from the one before.
            auto block = matrix.row_starts[row];
            auto value = matrix.value_starts[block];
            for ( std::size_t c = 0; c < columns.size(); c++ )
            {
                // Restores position for the thread's next row.
                position[columns[c]] = NO_ID;
                matrix.columns[block] = columns[c];
                matrix.value_starts[block] = value;
                if ( dense_index[c] != NO_ID )
                {
                    matrix.dense[block] = 1;
                    const auto* values
                        = dense_blocks.data() + dense_index[c] * k2;
                    std::copy( values, values + k2,
                        matrix.values.begin()
                            + static_cast< std::ptrdiff_t >( value ) );
                    value += k2;
                }
                else
                {
                    matrix.dense[block] = 0;
                    matrix.values[value++] = scalars[c];
                }
                block++;
            }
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
            return values[value_starts[block]];
        }
        double trace { 0 };
        for ( index_t j = 0; j < block_size; j++ )
        {
            trace += block_values( block )[j * block_size + j];
        }
        return trace / static_cast< double >( block_size );
    }

    double CopiesMatrix::norm( std::size_t block ) const
    {
        // A multiple a of the identity has Frobenius norm |a|·√k: a = −2 with k = 3 gives about
        // 3.46.
        if ( !is_dense( block ) )
        {
            return std::abs( values[value_starts[block]] )
                * std::sqrt( static_cast< double >( block_size ) );
        }
        double sum { 0 };
        // value_starts[block + 1] ends this block's k² values.
        for ( auto p = value_starts[block]; p < value_starts[block + 1]; p++ )
        {
            sum += values[p] * values[p];
        }
        return std::sqrt( sum );
    }

    void CopiesMatrix::multiply(
        std::span< const double > x, std::span< double > result ) const
    {
        dispatch< double >( *this, values, x, result );
    }

    void CopiesMatrix::round_values( bool keep_values )
    {
        rounded_values.resize( values.size() );
        parallel_for( static_cast< index_t >( values.size() ),
            [&]( index_t p )
            { rounded_values[p] = static_cast< float >( values[p] ); } );
        // Swapping with an empty vector releases the storage, which clear would keep; after that,
        // multiply, norm and the other readers of values have nothing to read.
        if ( !keep_values )
        {
            std::vector< double >().swap( values );
        }
    }

    void CopiesMatrix::multiply_rounded(
        std::span< const double > x, std::span< double > result ) const
    {
        dispatch< float >( *this, rounded_values, x, result );
    }

    SparseRows CopiesMatrix::rows() const
    {
        const auto k = block_size;
        return build_sparse_rows( size(), size(),
            [&]( index_t row, RowEmitter emit )
            {
                // Scalar row r is slot r % k of vertex r / k: with k = 2, row 5 is slot 1 of
                // vertex 2.
                const auto vertex = row / k;
                const auto j = row % k;
                for ( auto b = row_starts[vertex]; b < row_starts[vertex + 1];
                      b++ )
                {
                    for ( index_t i = 0; i < k; i++ )
                    {
                        const auto value = entry( b, j, i );
                        // Zero entries are not emitted.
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
        // A first pass finds the shape of each row, so that the matrix is
        // allocated once, at its size, and filled in place: fresh memory
        // is slow to come by.
        std::vector< index_t > nb_blocks( nb_rows );
        std::vector< std::size_t > nb_values( nb_rows );
        // Each thread reuses one accumulator, sized to the columns, across its rows.
        tbb::enumerable_thread_specific< RowAccumulator > rows { [&]
            { return RowAccumulator { nb_columns }; } };
        parallel_for( nb_rows,
            [&]( index_t r )
            {
                auto& row = rows.local();
                // row_blocks runs twice per row and must emit the same columns, with the same
                // dense blocks, both times, since the first pass sizes what the second fills.
                row_blocks( r,
                    [&]( index_t column, std::span< const double > block,
                        double ) { row.mark( column, block.size() > 1 ); } );
                nb_blocks[r] = static_cast< index_t >( row.columns.size() );
                nb_values[r] = 0;
                for ( std::size_t c = 0; c < row.columns.size(); c++ )
                {
                    nb_values[r] += row.dense_index[c] != NO_ID ? k2 : 1;
                }
                row.clear();
            } );
        CopiesMatrix matrix;
        matrix.block_size = block_size;
        matrix.row_starts.resize( std::size_t { nb_rows } + 1 );
        matrix.row_starts[0] = 0;
        std::size_t nb_all_values { 0 };
        std::vector< std::size_t > row_values( nb_rows );
        // Serial prefix sums give each row its first block and first value.
        for ( index_t r = 0; r < nb_rows; r++ )
        {
            matrix.row_starts[r + 1] = matrix.row_starts[r] + nb_blocks[r];
            row_values[r] = nb_all_values;
            nb_all_values += nb_values[r];
        }
        const auto nb_all_blocks = matrix.row_starts.back();
        matrix.columns.resize( nb_all_blocks );
        matrix.dense.resize( nb_all_blocks );
        matrix.value_starts.resize( nb_all_blocks + 1 );
        // Closes the last block's values, as norm reads value_starts[block + 1].
        matrix.value_starts.back() = nb_all_values;
        matrix.values.resize( nb_all_values );
        parallel_for( nb_rows,
            [&]( index_t r )
            {
                auto& row = rows.local();
                row_blocks( r,
                    [&]( index_t column, std::span< const double > block,
                        double factor )
                    { row.add( column, block, factor, block_size ); } );
                // An empty row has no first block; its row_starts entry is the next row's first
                // block, which that row sets.
                if ( nb_blocks[r] > 0 )
                {
                    matrix.value_starts[matrix.row_starts[r]] = row_values[r];
                }
                row.write( matrix, r );
            } );
        return matrix;
    }
} // namespace quarn::detail
