#include <corvane/basic/logger.hpp>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using quarn::Logger;

namespace
{
    // Captures what is logged while it lives, then restores the sink and level.
    class CapturedLog
    {
    public:
        explicit CapturedLog( Logger::Level level )
            : previous_level_ { Logger::level() }
        {
            Logger::set_level( level );
            previous_sink_ = Logger::set_sink(
                [this]( Logger::Level message_level, std::string_view message )
                {
                    lines.emplace_back(
                        message_level, std::string { message } );
                } );
        }
        ~CapturedLog()
        {
            Logger::set_sink( std::move( previous_sink_ ) );
            Logger::set_level( previous_level_ );
        }
        std::vector< std::pair< Logger::Level, std::string > > lines;

    private:
        Logger::Level previous_level_;
        Logger::Sink previous_sink_;
    };
} // namespace

TEST( Logger, DropsMessagesBelowTheLevelAndConcatenatesPieces )
{
    CapturedLog log { Logger::Level::info };
    Logger::trace( "hidden" );
    Logger::debug( "hidden" );
    Logger::info( "value ", 3, " of ", 2.5 );
    Logger::warn( "careful" );
    Logger::error( "broken" );
    using Line = std::pair< Logger::Level, std::string >;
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
    ASSERT_EQ( log.lines.size(), 800 );
    for ( const auto& line : log.lines )
    {
        EXPECT_THAT( line.second,
            ::testing::MatchesRegex( "thread [0-3] line [0-9]+" ) );
    }
}
