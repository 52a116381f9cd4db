#pragma once

#include <functional>
#include <string_view>

#include <corvane/basic/common.hpp>

namespace quarn::internal
{
    // Where a long solve stands, for a tool that shows its progress.
    struct SolveProgress
    {
        // "normal equations", "factorisation", "preconditioner set-up" or
        // "conjugate gradients".
        std::string_view stage;
        // Of the conjugate gradients, with their residual relative to the
        // right-hand side (0 in the other stages).
        index_t iteration { 0 };
        double relative_residual { 0 };
    };

    using SolveProgressObserver = std::function< void( const SolveProgress& ) >;

    // While it lives, the solves run by the constructing thread report each
    // stage and each iteration to the observer, on that thread; the observer
    // in place before is back afterwards. Other threads' solves are not
    // observed, so a host's own solves stay as they were.
    class SolveProgressScope
    {
    public:
        explicit SolveProgressScope( SolveProgressObserver observer );
        ~SolveProgressScope();
        SolveProgressScope( const SolveProgressScope& ) = delete;
        SolveProgressScope& operator=( const SolveProgressScope& ) = delete;

    private:
        SolveProgressObserver observer_;
        const SolveProgressObserver* previous_;
    };

    // For the solvers: tells the calling thread's observer, if any.
    void report_solve_progress( const SolveProgress& progress );
} // namespace quarn::internal
