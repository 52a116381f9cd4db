/*
 * Draws a one-line progress message on standard error, rewrites it in place and erases it in the
 * destructor. The constructor fixes whether drawing happens at all and when the first draw may
 * come, and update throttles later draws.
 */
#include "progress_line.hpp"

#include <cstdio>

#include <unistd.h>

namespace
{
    constexpr std::chrono::milliseconds REDRAW_PERIOD { 200 };
    // "\r" back to the line's start, then erase to its end.
    constexpr const char* ERASE_LINE = "\r\033[K";
} // namespace

namespace quarn::apps
{
    // With the default delay of 2 seconds, updates in the first 2 seconds draw nothing.
    ProgressLine::ProgressLine( std::chrono::milliseconds delay )
        : terminal_( isatty( STDERR_FILENO ) != 0 )
        , next_draw_( Clock::now() + delay )
    {
    }

    ProgressLine::~ProgressLine()
    {
        if ( drawn_ )
        {
            std::fputs( ERASE_LINE, stderr );
            std::fflush( stderr );
        }
    }

    void ProgressLine::update( const std::string& text )
    {
        const auto now = Clock::now();
        if ( !terminal_ || now < next_draw_ )
        {
            return;
        }
        // Updates in the next 200 ms are dropped, not queued.
        next_draw_ = now + REDRAW_PERIOD;
        std::fprintf( stderr, "%s%s", ERASE_LINE, text.c_str() );
        std::fflush( stderr );
        drawn_ = true;
    }
} // namespace quarn::apps
