/*
 * Tests CORVANE_ASSERT in both kinds of build. In a debug build, an out-of-range write to an
 * attribute throws a CorvaneException whose message names attribute.hpp, a line number and the
 * failed condition. With NDEBUG defined, the asserted expression is not evaluated at all, so its
 * side effects never happen.
 */
#include <corvane/basic/assert.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/basic/corvane_exception.hpp>

#ifndef NDEBUG
TEST( Assert, DebugBuildsReportFileLineAndCondition )
{
    quarn::AttributeManager manager;
    manager.resize( 2 );
    const auto values
        = manager.find_or_create_attribute< quarn::VariableAttribute, int >(
            "v", 0 );
    try
    {
        // Element 2 is out of range for a manager resized to two elements.
        values->set_value( 2, 1 );
        FAIL() << "no assertion";
    }
    catch ( const quarn::CorvaneException& error )
    {
        EXPECT_THAT( error.what(),
            ::testing::MatchesRegex(
                "\\[Assertion\\] .*attribute\\.hpp:[0-9]+: element < "
                "values_\\.size\\(\\) failed" ) );
    }
}
#else
TEST( Assert, ReleaseBuildsDoNotEvaluateTheCondition )
{
    int evaluations { 0 };
    CORVANE_ASSERT( ++evaluations > 0 );
    // The counter stays at 0 because the increment inside the assertion never runs.
    EXPECT_EQ( evaluations, 0 );
}
#endif
