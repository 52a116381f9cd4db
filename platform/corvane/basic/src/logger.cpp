/*
 * Filters leveled messages against an atomic threshold read without locking, then hands them to a
 * replaceable sink that writes to standard error by default.
 */
#include <corvane/basic/logger.hpp>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace
{
    std::atomic< quarn::Logger::Level > current_level {
        quarn::Logger::Level::info
    };

    // One mutex serialises both sink replacement and writes, so that lines
    // from several threads never interleave and a sink is never swapped
    // while it is running.
    std::mutex& sink_mutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    quarn::Logger::Sink& current_sink()
    {
        // Created on first use from default_sink, so writes made before any set_sink still reach
        // standard error.
        static quarn::Logger::Sink sink = quarn::Logger::default_sink();
        return sink;
    }
} // namespace

namespace quarn
{
    void Logger::set_level( Level level )
    {
        current_level.store( level, std::memory_order_relaxed );
    }

    Logger::Level Logger::level()
    {
        return current_level.load( std::memory_order_relaxed );
    }

    bool Logger::is_enabled( Level level )
    {
        // Compares by enumerator order: with the level at info, debug is disabled and warn is
        // enabled. Level::off as a message level is never enabled.
        return level != Level::off && level >= Logger::level();
    }

    Logger::Sink Logger::set_sink( Sink sink )
    {
        std::lock_guard< std::mutex > guard { sink_mutex() };
        auto previous = std::move( current_sink() );
        // An empty sink restores the default instead of leaving nothing to call. The old sink is
        // returned so a caller can reinstate it.
        current_sink() = sink ? std::move( sink ) : default_sink();
        return previous;
    }

    Logger::Sink Logger::default_sink()
    {
        return []( Level level, std::string_view message )
        {
            const auto name = level_name( level );
            std::fprintf( stderr, "[%.*s] %.*s\n",
                static_cast< int >( name.size() ), name.data(),
                static_cast< int >( message.size() ), message.data() );
        };
    }

    std::string_view Logger::level_name( Level level )
    {
        switch ( level )
        {
        case Level::trace:
            return "trace";
        case Level::debug:
            return "debug";
        case Level::info:
            return "info";
        case Level::warn:
            return "warning";
        case Level::error:
            return "error";
        case Level::off:
            return "off";
        }
        // Reached only for a value outside the listed enumerators.
        return "unknown";
    }

    void Logger::write( Level level, std::string_view message )
    {
        std::lock_guard< std::mutex > guard { sink_mutex() };
        // The sink runs with the mutex held, so a sink must not log through Logger itself.
        current_sink()( level, message );
    }
} // namespace quarn
