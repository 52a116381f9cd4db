/*
 * Tests that CorvaneException joins its constructor arguments into `what()` with no separators,
 * numbers included. It also checks that the exception records a multi-line stack trace and can be
 * caught as a std::runtime_error.
 */
#include <corvane/basic/corvane_exception.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
    [[noreturn]] void raise_in_named_function()
    {
        // The pieces "value ", 42, " is " and 1.5 must join into "value 42 is 1.5".
        throw quarn::CorvaneException { "[Test::raise] value ", 42, " is ",
            1.5 };
    }
} // namespace

TEST( CorvaneException, ConcatenatesMessageAndCapturesTheCallStack )
{
    try
    {
        raise_in_named_function();
        FAIL() << "no exception";
    }
    catch ( const quarn::CorvaneException& error )
    {
        EXPECT_STREQ( error.what(), "[Test::raise] value 42 is 1.5" );
        // A newline in the trace shows that it holds more than one line.
        EXPECT_THAT( error.stack_trace(), ::testing::HasSubstr( "\n" ) );
    }
}

TEST( CorvaneException, IsARuntimeError )
{
    EXPECT_THROW( throw quarn::CorvaneException { "x" }, std::runtime_error );
}
