#pragma once

#include <functional>
#include <utility>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

namespace quarn::test
{
    // Runs the computation on one thread, then on as many as the machine
    // offers, and returns both results: what must not depend on the thread
    // count is compared between them.
    template < typename Result >
    std::pair< Result, Result > on_one_thread_and_all(
        const std::function< Result() >& compute )
    {
        Result one;
        {
            const tbb::global_control limit {
                tbb::global_control::max_allowed_parallelism, 1
            };
            tbb::task_arena single { 1 };
            single.execute( [&] { one = compute(); } );
        }
        return { std::move( one ), compute() };
    }
} // namespace quarn::test
