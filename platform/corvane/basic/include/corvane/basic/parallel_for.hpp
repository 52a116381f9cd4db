#pragma once

#include <absl/functional/function_ref.h>

#include <corvane/basic/common.hpp>

namespace quarn
{
    // The grain used for a loop over `nb_iterations` indices:
    // min( n / ( 8 c ), 2048 ) when n >= 8 c, else 1, c the hardware
    // concurrency, so that every core gets several chunks to balance load.
    [[nodiscard]] index_t parallel_grain( index_t nb_iterations );

    // Runs `chunk( begin, end )` over consecutive ranges covering [0, n) on
    // the shared thread pool and waits for them all. A throwing iteration
    // ends its own range only: the other ranges still run, and the first
    // exception is rethrown once they are done.
    void parallel_for_chunks( index_t nb_iterations,
        absl::FunctionRef< void( index_t, index_t ) > chunk );

    // Runs `block( b )` for each b in [0, nb_blocks), each block a task of
    // its own: for work already cut into a few large blocks of fixed
    // bounds, each writing only what belongs to it. Errors as for
    // parallel_for_chunks.
    void parallel_for_blocks(
        index_t nb_blocks, absl::FunctionRef< void( index_t ) > block );

    // The one parallel loop of the code base: `action( i )` for i in [0, n).
    // Each iteration must write only what belongs to its own index.
    template < typename Action >
    void parallel_for( index_t nb_iterations, Action&& action )
    {
        parallel_for_chunks( nb_iterations,
            [&action]( index_t begin, index_t end )
            {
                for ( index_t index = begin; index < end; ++index )
                {
                    action( index );
                }
            } );
    }
} // namespace quarn
