#pragma once

#include <string_view>

namespace quarn::detail
{
    // Throws CorvaneException "[Assertion] file:line: condition failed".
    [[noreturn]] void assertion_failed(
        std::string_view condition, std::string_view file, int line );
} // namespace quarn::detail

// Checks an index precondition in debug builds only: release builds keep the
// unchecked behaviour that callers are documented to respect.
#ifdef NDEBUG
#define CORVANE_ASSERT( condition ) static_cast< void >( 0 )
#else
#define CORVANE_ASSERT( condition )                                            \
    ( ( condition ) ? static_cast< void >( 0 )                                 \
                    : ::quarn::detail::assertion_failed(                       \
                        #condition, __FILE__, __LINE__ ) )
#endif
