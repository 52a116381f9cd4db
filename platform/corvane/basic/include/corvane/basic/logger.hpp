#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <corvane/basic/concatenate.hpp>

namespace quarn
{
    // Process-wide logger. Messages below the level are dropped before they
    // are formatted; the sink receives whole lines and may be replaced, for
    // example by a test that wants to read what was logged.
    class Logger
    {
    public:
        enum struct Level
        {
            trace,
            debug,
            info,
            warn,
            error,
            off
        };
        using Sink = std::function< void( Level, std::string_view ) >;

        static void set_level( Level level );
        [[nodiscard]] static Level level();
        [[nodiscard]] static bool is_enabled( Level level );

        // Returns the previous sink so that a caller can put it back.
        static Sink set_sink( Sink sink );
        // Writes "[level] message" lines to standard error.
        [[nodiscard]] static Sink default_sink();

        [[nodiscard]] static std::string_view level_name( Level level );

        template < typename... Args >
        static void trace( const Args&... message )
        {
            log( Level::trace, message... );
        }
        template < typename... Args >
        static void debug( const Args&... message )
        {
            log( Level::debug, message... );
        }
        template < typename... Args >
        static void info( const Args&... message )
        {
            log( Level::info, message... );
        }
        template < typename... Args >
        static void warn( const Args&... message )
        {
            log( Level::warn, message... );
        }
        template < typename... Args >
        static void error( const Args&... message )
        {
            log( Level::error, message... );
        }

        template < typename... Args >
        static void log( Level level, const Args&... message )
        {
            if ( is_enabled( level ) )
            {
                write( level, concatenate( message... ) );
            }
        }

    private:
        static void write( Level level, std::string_view message );
    };
} // namespace quarn
