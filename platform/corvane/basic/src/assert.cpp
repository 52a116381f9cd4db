/*
 * Turns a failed CORVANE_ASSERT into a CorvaneException naming the file, line and condition text.
 */
#include <corvane/basic/assert.hpp>

#include <corvane/basic/corvane_exception.hpp>

namespace quarn::detail
{
    void assertion_failed(
        std::string_view condition, std::string_view file, int line )
    {
        throw CorvaneException { "[Assertion] ", file, ":", line, ": ",
            condition, " failed" };
    }
} // namespace quarn::detail
