/*
 * Tests quarn::Timer: duration_text chooses the unit from the size of the duration, and a new
 * timer reports a non-negative elapsed time and a non-empty duration text.
 */
#include <corvane/basic/timer.hpp>

#include <gtest/gtest.h>

TEST( Timer, DurationTextPicksAReadableUnit )
{
    using namespace std::chrono;
    // Each case pairs an elapsed time with its expected text; past one minute the lower units are
    // zero-padded to two digits, so 125 s is 2 m 05 s.
    const struct
    {
        nanoseconds elapsed;
        const char* text;
    } cases[] = {
        { nanoseconds { 420 }, "420 ns" },
        { microseconds { 850 }, "850 us" },
        { microseconds { 12400 }, "12.4 ms" },
        { milliseconds { 3210 }, "3.21 s" },
        { seconds { 125 }, "2 m 05 s" },
        { seconds { 3723 }, "1 h 02 m 03 s" },
    };
    for ( const auto& c : cases )
    {
        EXPECT_EQ( quarn::Timer::duration_text( c.elapsed ), c.text );
    }
}

TEST( Timer, MeasuresElapsedTimeFromConstruction )
{
    quarn::Timer timer;
    EXPECT_GE( timer.seconds(), 0. );
    EXPECT_FALSE( timer.duration().empty() );
}
