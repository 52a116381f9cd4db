/*
 * Runs loops on the TBB task arena, as either one call per block index or one call per contiguous
 * index range. Both forms catch exceptions inside the tasks and rethrow the first one recorded on
 * the calling thread after the whole loop finishes.
 */
#include <corvane/basic/parallel_for.hpp>

#include <algorithm>
#include <exception>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace quarn
{
    index_t parallel_grain( index_t nb_iterations )
    {
        constexpr index_t MAX_GRAIN = 2048;
        const auto concurrency = static_cast< index_t >(
            std::max( 1, tbb::this_task_arena::max_concurrency() ) );
        // Aims at eight chunks per thread. With 4 threads, 20 iterations give a grain of 1, 100
        // give 100 / 32 = 3, and a million give 31250, capped at 2048.
        const auto nb_chunks = 8 * concurrency;
        if ( nb_iterations < nb_chunks )
        {
            return 1;
        }
        return std::min( nb_iterations / nb_chunks, MAX_GRAIN );
    }

    void parallel_for_blocks(
        index_t nb_blocks, absl::FunctionRef< void( index_t ) > block )
    {
        std::exception_ptr first_error;
        std::once_flag error_recorded;
        tbb::parallel_for( index_t { 0 }, nb_blocks,
            [&]( index_t index )
            {
                try
                {
                    // Catching here keeps TBB from cancelling the loop, so the remaining blocks
                    // still run after a failure.
                    block( index );
                }
                catch ( ... )
                {
                    // When several tasks fail, call_once keeps the first exception recorded and
                    // drops the others.
                    std::call_once( error_recorded,
                        [&] { first_error = std::current_exception(); } );
                }
            } );
        if ( first_error )
        {
            std::rethrow_exception( first_error );
        }
    }

    void parallel_for_chunks( index_t nb_iterations,
        absl::FunctionRef< void( index_t, index_t ) > chunk )
    {
        if ( nb_iterations == 0 )
        {
            return;
        }
        std::exception_ptr first_error;
        std::once_flag error_recorded;
        tbb::parallel_for(
            tbb::blocked_range< index_t > {
                0, nb_iterations, parallel_grain( nb_iterations ) },
            [&]( const tbb::blocked_range< index_t >& range )
            {
                try
                {
                    chunk( range.begin(), range.end() );
                }
                catch ( ... )
                {
                    std::call_once( error_recorded,
                        [&] { first_error = std::current_exception(); } );
                }
            },
            tbb::simple_partitioner {} );
        if ( first_error )
        {
            std::rethrow_exception( first_error );
        }
    }
} // namespace quarn
