#pragma once

namespace quarn::detail
{
    // Lives for the span of the solver's calls into CHOLMOD. Within it,
    // OpenBLAS runs on one thread (it splits some kernels differently by
    // thread count, which changes the last bits of a factor), and CHOLMOD's
    // large blocks (the factor, its workspace) ask the kernel for transparent
    // huge pages, which spares a factor of hundreds of megabytes most of its
    // page faults. Both are settings of the whole process: the first scope
    // open on any thread saves them and the last one to close restores them,
    // so that a host (numpy in the same interpreter, its own CHOLMOD calls)
    // finds them as it left them between calls. Thread-safe.
    class CholmodCallScope
    {
    public:
        CholmodCallScope();
        ~CholmodCallScope();
        CholmodCallScope( const CholmodCallScope& ) = delete;
        CholmodCallScope& operator=( const CholmodCallScope& ) = delete;
    };
} // namespace quarn::detail
