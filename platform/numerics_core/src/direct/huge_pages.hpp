#pragma once

namespace quarn::detail
{
    // Makes CHOLMOD's large blocks (the factor, its workspace) ask the
    // kernel for transparent huge pages: a factor of hundreds of megabytes
    // otherwise spends a large part of its time in page faults. Memory is
    // still taken and given back through malloc, so the change is invisible
    // to any other user of the library in the process. Once per process;
    // thread-safe.
    void use_huge_pages_for_factors();
} // namespace quarn::detail
