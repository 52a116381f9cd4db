/*
 * Keeps a per-thread stack of progress observers: each SolveProgressScope installs its own
 * observer for its lifetime and restores the previous one, and report_solve_progress calls
 * whichever is innermost on the calling thread.
 */
#include <quarn/numerics/core/solve_progress.hpp>

namespace
{
    thread_local const quarn::internal::SolveProgressObserver*
        current_observer { nullptr };
} // namespace

namespace quarn::internal
{
    SolveProgressScope::SolveProgressScope( SolveProgressObserver observer )
        : observer_( std::move( observer ) )
        , previous_( current_observer )
    {
        // The pointer refers to observer_ inside this scope, so scopes on one thread must end in
        // reverse order of creation.
        current_observer = &observer_;
    }

    SolveProgressScope::~SolveProgressScope()
    {
        current_observer = previous_;
    }

    void report_solve_progress( const SolveProgress& progress )
    {
        if ( current_observer != nullptr && *current_observer )
        {
            ( *current_observer )( progress );
        }
    }
} // namespace quarn::internal
