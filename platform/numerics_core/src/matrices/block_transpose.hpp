#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

#include <corvane/basic/parallel_for.hpp>

namespace quarn::detail
{
    // Moves entries of rows [0, nb_rows) into buckets by their column, by
    // fixed blocks of rows counted then scattered in parallel. Each block
    // writes after the blocks before it in every bucket, so a bucket lists
    // its entries by increasing row, whatever the scheduling.
    //
    // for_each_entry( row, visit ) calls visit( column, position ) for each
    // entry of the row to move, position being whatever place needs to find
    // it again; resize( total ) sizes the output once the entries are
    // counted; place( slot, row, position ) writes an entry at its slot.
    // Returns where each of the nb_columns buckets starts, and the total.
    template < typename ForEachEntry, typename Resize, typename Place >
    std::vector< std::size_t > transpose_by_blocks( index_t nb_rows,
        index_t nb_columns, index_t nb_blocks, ForEachEntry&& for_each_entry,
        Resize&& resize, Place&& place )
    {
        const auto block_size = ( nb_rows + nb_blocks - 1 ) / nb_blocks;
        const auto block_rows = [&]( index_t block )
        {
            return std::pair { std::min( nb_rows, block * block_size ),
                std::min( nb_rows, ( block + 1 ) * block_size ) };
        };
        std::vector< std::vector< std::size_t > > cursors( nb_blocks );
        parallel_for( nb_blocks,
            [&]( index_t block )
            {
                auto& counts = cursors[block];
                counts.assign( nb_columns, 0 );
                const auto [first, last] = block_rows( block );
                for ( auto row = first; row < last; row++ )
                {
                    for_each_entry( row,
                        [&]( index_t column, std::size_t )
                        { counts[column]++; } );
                }
            } );
        std::vector< std::size_t > starts( std::size_t { nb_columns } + 1, 0 );
        parallel_for( nb_columns,
            [&]( index_t column )
            {
                std::size_t total { 0 };
                for ( auto& counts : cursors )
                {
                    const auto count = counts[column];
                    counts[column] = total;
                    total += count;
                }
                starts[column + 1] = total;
            } );
        std::partial_sum( starts.begin(), starts.end(), starts.begin() );
        resize( starts.back() );
        parallel_for( nb_blocks,
            [&]( index_t block )
            {
                auto& cursor = cursors[block];
                const auto [first, last] = block_rows( block );
                for ( auto row = first; row < last; row++ )
                {
                    for_each_entry( row,
                        [&]( index_t column, std::size_t position ) {
                            place( starts[column] + cursor[column]++, row,
                                position );
                        } );
                }
            } );
        return starts;
    }
} // namespace quarn::detail
