#pragma once

#include <string>

#include <corvane/basic/corvane_exception.hpp>

namespace quarn::test
{
    // The message of the CorvaneException the action raises, or
    // "no exception": lets a test compare the whole text in one expectation.
    template < typename Action >
    std::string exception_message( Action&& action )
    {
        try
        {
            action();
        }
        catch ( const CorvaneException& error )
        {
            return error.what();
        }
        return "no exception";
    }
} // namespace quarn::test
