/*
 * Holds the out-of-line parts of CoefficientStore: appending prebuilt blocks, clearing, growing by
 * chunks and mapping a flat position to its chunk. append scans each block's row order and largest
 * column in parallel, then folds these into the store's order state serially, in block order, so
 * the outcome matches adding the coefficients one at a time.
 */
#include "assembly/coefficient_store.hpp"

#include <algorithm>

#include <corvane/basic/parallel_for.hpp>

namespace
{
    // Small systems stay small; big ones grow by 16 MiB steps.
    constexpr std::size_t FIRST_CHUNK_CAPACITY = std::size_t { 1 } << 10;
    constexpr std::size_t LARGEST_CHUNK_CAPACITY = std::size_t { 1 } << 20;

    using Coefficient = quarn::LinearSolver::Coefficient;

    // How the rows and columns of one block run.
    struct BlockOrder
    {
        bool rows_ascending { true };
        quarn::index_t first_row { 0 };
        quarn::index_t last_row { 0 };
        quarn::index_t largest_column { 0 };
    };

    BlockOrder block_order( const std::vector< Coefficient >& block )
    {
        BlockOrder order;
        if ( block.empty() )
        {
            return order;
        }
        order.first_row = block.front().row;
        order.last_row = block.front().row;
        for ( const auto& coefficient : block )
        {
            // A row equal to the previous one keeps the block ascending, so a row's coefficients
            // may repeat together.
            order.rows_ascending
                = order.rows_ascending && coefficient.row >= order.last_row;
            order.last_row = coefficient.row;
            order.largest_column
                = std::max( order.largest_column, coefficient.column );
        }
        return order;
    }
} // namespace

namespace quarn::detail
{
    void CoefficientStore::append(
        std::vector< std::vector< Coefficient > > blocks )
    {
        std::vector< BlockOrder > orders( blocks.size() );
        parallel_for( static_cast< index_t >( blocks.size() ),
            [&]( index_t block )
            { orders[block] = block_order( blocks[block] ); } );
        // The fold must run in block order, because note_order compares each block's first row
        // with the last row seen so far. Empty blocks are skipped so that their zero rows neither
        // break the order nor reset last_row_.
        for ( std::size_t block = 0; block < blocks.size(); block++ )
        {
            if ( blocks[block].empty() )
            {
                continue;
            }
            const auto& order = orders[block];
            rows_ascending_ = rows_ascending_ && order.rows_ascending;
            note_order( order.first_row, order.last_row, order.largest_column );
            size_ += blocks[block].size();
            chunks_.push_back( std::move( blocks[block] ) );
        }
    }

    void CoefficientStore::clear()
    {
        chunks_.clear();
        chunks_.shrink_to_fit();
        size_ = 0;
        nb_added_chunks_ = 0;
        rows_ascending_ = true;
        last_row_ = 0;
        columns_end_ = 0;
    }

    void CoefficientStore::add_chunk()
    {
        // Capacity doubles with each chunk and stops growing from the eleventh on: 1024 for the
        // first, 2048 for the second, 1024 << 10 = 1 << 20 from then on.
        const auto capacity = std::min( FIRST_CHUNK_CAPACITY
                << std::min< std::size_t >( nb_added_chunks_, 10 ),
            LARGEST_CHUNK_CAPACITY );
        nb_added_chunks_++;
        chunks_.emplace_back().reserve( capacity );
    }

    std::pair< std::size_t, std::size_t > CoefficientStore::locate(
        std::size_t position ) const
    {
        std::size_t chunk { 0 };
        // Walks the chunks, subtracting their sizes: with chunks of 1024 and 2048, position 1500
        // gives chunk 1, offset 476.
        for ( ; position >= chunks_[chunk].size(); chunk++ )
        {
            position -= chunks_[chunk].size();
        }
        return { chunk, position };
    }
} // namespace quarn::detail
