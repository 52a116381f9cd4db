/*
 * Tests Logger through CapturedLog, which sets a level and collects every emitted line as a level
 * and text pair. The tests check that messages below the level are dropped and that pieces are
 * joined into one string. They also check that the trace level lets everything through and that
 * lines logged from several threads arrive whole.
 */
#include <corvane/basic/logger.hpp>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <captured_log.hpp>

using quarn::Logger;

using quarn::test::CapturedLog;

TEST( Logger, DropsMessagesBelowTheLevelAndConcatenatesPieces )
{
    CapturedLog log { Logger::Level::info };
    Logger::trace( "hidden" );
    Logger::debug( "hidden" );
    Logger::info( "value ", 3, " of ", 2.5 );
    Logger::warn( "careful" );
    Logger::error( "broken" );
    using Line = std::pair< Logger::Level, std::string >;
    // ElementsAre also fixes the order: info, then warn, then error.
    EXPECT_THAT( log.lines,
        ::testing::ElementsAre( Line { Logger::Level::info, "value 3 of 2.5" },
            Line { Logger::Level::warn, "careful" },
            Line { Logger::Level::error, "broken" } ) );
}

TEST( Logger, TraceLevelLetsEverythingThrough )
{
    CapturedLog log { Logger::Level::trace };
    Logger::trace( "a" );
    Logger::debug( "b" );
    EXPECT_EQ( log.lines.size(), 2 );
}

TEST( Logger, LinesFromManyThreadsArriveWhole )
{
    CapturedLog log { Logger::Level::info };
    std::vector< std::thread > threads;
    for ( int t = 0; t < 4; ++t )
    {
        threads.emplace_back(
            [t]
            {
                for ( int i = 0; i < 200; ++i )
                {
                    Logger::info( "thread ", t, " line ", i );
                }
            } );
    }
    for ( auto& thread : threads )
    {
        thread.join();
    }
    // Four threads logging 200 lines each give 800 lines, none lost.
    ASSERT_EQ( log.lines.size(), 800 );
    for ( const auto& line : log.lines )
    {
        // The full-line match fails if pieces of two messages are interleaved.
        EXPECT_THAT( line.second,
            ::testing::MatchesRegex( "thread [0-3] line [0-9]+" ) );
    }
}
