/*
 * Multiplies by a symmetric matrix held as its lower half by columns, in a NormalEquations that
 * must outlive the object and keep its arrays. The constructor fixes column blocks of similar
 * entry counts once, along with the row range each block reaches, and sizes one buffer per block.
 * apply then runs the blocks in parallel, each into its own buffer, and adds the buffers index by
 * index in block order.
 */
#include "matrices/symmetric_product.hpp"

#include <algorithm>

#include <corvane/basic/parallel_for.hpp>

#include "assembly/normal_equations.hpp"

namespace
{
    // Enough blocks to balance the threads, few enough that the buffers
    // stay small beside the matrix.
    constexpr quarn::index_t MAX_BLOCKS = 16;
    constexpr quarn::index_t MIN_BLOCK_SIZE = 4096;
} // namespace

namespace quarn::detail
{
    SymmetricProduct::SymmetricProduct( const NormalEquations& normal )
        : normal_( normal )
    {
        const auto nb_unknowns = normal.nb_unknowns;
        // A count of blocks fixed by the size alone: the blocks' partial
        // products are summed block after block, so the thread count must
        // not change them.
        const auto nb_blocks = std::max< index_t >( 1,
            std::min< index_t >( MAX_BLOCKS, nb_unknowns / MIN_BLOCK_SIZE ) );
        const auto nb_entries
            = static_cast< double >( normal.column_starts[nb_unknowns] );
        starts_.push_back( 0 );
        for ( index_t block = 1; block < nb_blocks; block++ )
        {
            // Equal shares of entries: each entry costs two updates.
            const auto target
                = static_cast< int >( nb_entries * block / nb_blocks );
            // First column whose start reaches the target. With 1000 entries in 4 blocks, block 1
            // starts at the first column whose start is at least 250.
            const auto column = static_cast< index_t >(
                std::lower_bound( normal.column_starts.begin(),
                    normal.column_starts.begin() + nb_unknowns, target )
                - normal.column_starts.begin() );
            // Skips repeated or out-of-range cuts, so there may be fewer blocks than planned.
            if ( column > starts_.back() && column < nb_unknowns )
            {
                starts_.push_back( column );
            }
        }
        starts_.push_back( nb_unknowns );
        buffers_.resize( starts_.size() - 1 );
        for ( std::size_t block = 0; block < buffers_.size(); block++ )
        {
            // Rows are sorted: the last entry of a column is its lowest row.
            index_t end = starts_[block + 1];
            for ( auto column = starts_[block]; column < starts_[block + 1];
                  column++ )
            {
                // Each column needs at least one entry, or this reads the previous column's last
                // entry.
                const auto last = normal.column_starts[column + 1] - 1;
                end = std::max( end,
                    static_cast< index_t >( normal.row_indices[last] ) + 1 );
            }
            ends_.push_back( end );
            buffers_[block].resize( end - starts_[block] );
        }
    }

    void SymmetricProduct::apply(
        std::span< const double > x, std::span< double > result )
    {
        const auto nb_blocks = buffers_.size();
        parallel_for_blocks( static_cast< index_t >( nb_blocks ),
            [&]( index_t block )
            {
                const auto offset = starts_[block];
                auto& buffer = buffers_[block];
                std::fill( buffer.begin(), buffer.end(), 0. );
                for ( auto column = offset; column < starts_[block + 1];
                      column++ )
                {
                    double sum { 0 };
                    const auto x_column = x[column];
                    for ( auto p = normal_.column_starts[column];
                          p < normal_.column_starts[column + 1]; p++ )
                    {
                        const auto row
                            = static_cast< index_t >( normal_.row_indices[p] );
                        const auto value = normal_.values[p];
                        // Scatter: the column's entries, diagonal included, go into the rows at or
                        // below it. The gather sum collects the mirrored contribution to the
                        // column's own result.
                        buffer[row - offset] += value * x_column;
                        sum += value * x[row];
                    }
                    // The diagonal entry was counted in both directions.
                    sum -= normal_.values[normal_.column_starts[column]]
                        * x_column;
                    buffer[column - offset] += sum;
                }
            } );
        // Runs only after every buffer is complete. Blocks are ordered by start, so the loop stops
        // at the first block beginning after index. The fixed order of additions keeps the result
        // independent of the scheduling.
        parallel_for( normal_.nb_unknowns,
            [&]( index_t index )
            {
                double sum { 0 };
                for ( std::size_t block = 0;
                      block < nb_blocks && starts_[block] <= index; block++ )
                {
                    if ( index < ends_[block] )
                    {
                        sum += buffers_[block][index - starts_[block]];
                    }
                }
                result[index] = sum;
            } );
    }
} // namespace quarn::detail
