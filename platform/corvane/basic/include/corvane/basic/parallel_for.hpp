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
