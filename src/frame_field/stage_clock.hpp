#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <corvane/basic/logger.hpp>
#include <corvane/basic/timer.hpp>
#include <quarn/numerics/frame_field/internal/hex_meshing.hpp>

namespace quarn::detail
{
    using internal::StageSeconds;

    // Times consecutive stages into a list; with a log prefix, also logs
    // each stage's duration at info level.
    class StageClock
    {
    public:
        explicit StageClock(
            StageSeconds& seconds, std::string_view log_prefix = {} )
            : seconds_( seconds )
            , log_prefix_( log_prefix )
        {
        }

        // Ends the current stage under this name and starts the next one.
        void lap( std::string stage )
        {
            if ( !log_prefix_.empty() )
            {
                Logger::info(
                    log_prefix_, " ", stage, ": ", timer_.duration() );
            }
            seconds_.emplace_back( std::move( stage ), timer_.seconds() );
            timer_.reset();
        }

    private:
        StageSeconds& seconds_;
        std::string_view log_prefix_;
        Timer timer_;
    };
} // namespace quarn::detail
