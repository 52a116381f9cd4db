/*
 * Captures the raw return addresses of the call stack with capture_stack and turns them into text
 * only when stack_trace is called. Each symbol line from backtrace_symbols is demangled where it
 * can be.
 */
#include <corvane/basic/corvane_exception.hpp>

#include <cstdlib>
#include <memory>

#include <cxxabi.h>
#include <execinfo.h>

namespace
{
    // backtrace_symbols gives "binary(mangled+offset) [address]"; demangle the
    // middle.
    std::string demangled_frame( const char* symbol )
    {
        std::string line { symbol };
        const auto open = line.find( '(' );
        const auto plus = line.find( '+', open );
        if ( open == std::string::npos || plus == std::string::npos
            || plus == open + 1 )
        {
            return line;
        }
        // For "app(_ZN5quarn3fooEv+0x1a) [...]" this takes "_ZN5quarn3fooEv", and the result reads
        // "app(quarn::foo()+0x1a) [...]".
        const auto mangled = line.substr( open + 1, plus - open - 1 );
        int status { 0 };
        std::unique_ptr< char, decltype( &std::free ) > name {
            abi::__cxa_demangle( mangled.c_str(), nullptr, nullptr, &status ),
            &std::free
        };
        // A non-zero status, such as for a plain C name that is not mangled, keeps the raw line.
        if ( status != 0 || !name )
        {
            return line;
        }
        return absl::StrCat(
            line.substr( 0, open + 1 ), name.get(), line.substr( plus ) );
    }
} // namespace

namespace quarn
{
    void CorvaneException::capture_stack()
    {
        nb_frames_ = ::backtrace( frames_.data(), MAX_FRAMES );
    }

    std::string CorvaneException::stack_trace() const
    {
        // Skip the frames of the exception's own constructor.
        constexpr int OWN_FRAMES = 2;
        // backtrace_symbols returns one malloc'd block holding both the array and its strings, so
        // a single free releases everything.
        std::unique_ptr< char*, decltype( &std::free ) > symbols {
            ::backtrace_symbols( frames_.data(), nb_frames_ ), &std::free
        };
        std::string trace;
        if ( !symbols )
        {
            return trace;
        }
        // With at most OWN_FRAMES frames captured, the trace is empty.
        for ( int frame = OWN_FRAMES; frame < nb_frames_; ++frame )
        {
            absl::StrAppend(
                &trace, demangled_frame( symbols.get()[frame] ), "\n" );
        }
        return trace;
    }
} // namespace quarn
