#pragma once

#include <sys/resource.h>

namespace quarn::bench
{
    // The process's peak resident memory so far, in MiB.
    inline double peak_rss_mib()
    {
        rusage usage {};
        getrusage( RUSAGE_SELF, &usage );
        return static_cast< double >( usage.ru_maxrss ) / 1024.;
    }
} // namespace quarn::bench
