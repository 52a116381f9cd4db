/*
 * A scoped helper that sends everything the global Logger emits into its own lines vector, then
 * restores the previous sink and level when destroyed. Each instance restores what it saw at
 * construction, so nested instances must be destroyed in reverse order.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <corvane/basic/logger.hpp>

namespace quarn
{
    namespace test
    {
        // Records what is logged while it lives, then puts the previous sink
        // and level back.
        class CapturedLog
        {
        public:
            explicit CapturedLog( Logger::Level level )
                : previous_level_ { Logger::level() }
            {
                Logger::set_level( level );
                // set_sink returns the sink it replaces, which the destructor puts back.
                previous_sink_ = Logger::set_sink(
                    [this]( Logger::Level message_level,
                        std::string_view message ) {
                        lines.emplace_back(
                            message_level, std::string { message } );
                    } );
            }
            // The sink lambda captures this, so a copy would still be filled through the original
            // object.
            CapturedLog( const CapturedLog& ) = delete;
            CapturedLog& operator=( const CapturedLog& ) = delete;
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
    } // namespace test
} // namespace quarn
