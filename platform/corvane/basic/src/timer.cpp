/*
 * Measures elapsed time on the steady clock from construction or the last reset, and formats
 * durations in a unit chosen by magnitude.
 */
#include <corvane/basic/timer.hpp>

#include <absl/strings/str_format.h>

namespace quarn
{
    Timer::Timer()
        : start_ { std::chrono::steady_clock::now() }
    {
    }

    void Timer::reset()
    {
        start_ = std::chrono::steady_clock::now();
    }

    std::chrono::nanoseconds Timer::elapsed() const
    {
        return std::chrono::steady_clock::now() - start_;
    }

    double Timer::seconds() const
    {
        return std::chrono::duration< double >( elapsed() ).count();
    }

    std::string Timer::duration() const
    {
        return duration_text( elapsed() );
    }

    std::string Timer::duration_text( std::chrono::nanoseconds elapsed )
    {
        using namespace std::chrono;
        const auto ns = static_cast< double >( elapsed.count() );
        // Each test picks a unit: 1400 ns prints "1 us", 2500000 ns prints "2.5 ms", and 42 s
        // prints "42.00 s".
        if ( elapsed < microseconds { 1 } )
        {
            return absl::StrFormat( "%.0f ns", ns );
        }
        if ( elapsed < milliseconds { 1 } )
        {
            return absl::StrFormat( "%.0f us", ns / 1e3 );
        }
        if ( elapsed < std::chrono::seconds { 1 } )
        {
            return absl::StrFormat( "%.1f ms", ns / 1e6 );
        }
        if ( elapsed < minutes { 1 } )
        {
            return absl::StrFormat( "%.2f s", ns / 1e9 );
        }
        // From one minute on, fractions of a second are truncated. 90.7 s gives "1 m 30 s", and
        // 3725 s gives "1 h 02 m 05 s".
        const auto total_seconds
            = duration_cast< std::chrono::seconds >( elapsed ).count();
        const auto h = total_seconds / 3600;
        const auto m = ( total_seconds / 60 ) % 60;
        const auto s = total_seconds % 60;
        if ( h == 0 )
        {
            return absl::StrFormat( "%d m %02d s", m, s );
        }
        return absl::StrFormat( "%d h %02d m %02d s", h, m, s );
    }
} // namespace quarn
