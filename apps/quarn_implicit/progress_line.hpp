#pragma once

#include <chrono>
#include <string>

namespace quarn::apps
{
    // One line of progress on the error stream, for runs long enough that a
    // silent terminal would look hung: shown once the line has existed for
    // `delay`, then rewritten in place at most a few times a second, and
    // erased when the object goes. Nothing at all when the error stream is
    // not a terminal, so logs and pipes stay clean.
    class ProgressLine
    {
    public:
        explicit ProgressLine(
            std::chrono::milliseconds delay = std::chrono::seconds { 2 } );
        ~ProgressLine();
        ProgressLine( const ProgressLine& ) = delete;
        ProgressLine& operator=( const ProgressLine& ) = delete;

        void update( const std::string& text );

    private:
        using Clock = std::chrono::steady_clock;
        bool terminal_;
        Clock::time_point next_draw_;
        bool drawn_ { false };
    };
} // namespace quarn::apps
