#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/mesh/io/hybrid_solid_file.hpp>

#include "exception_message.hpp"
#include "fuzz_inputs.hpp"

// Every committed fuzz input of the hybrid-solid reader, seeds and past
// crashes alike, is either read or refused by the reader's own error.
TEST( HybridSolidFileFuzzInputs, AreReadOrRefusedCleanly )
{
    const auto files = quarn::test::fuzz_inputs( "hybrid_solid_file" );
    ASSERT_FALSE( files.empty() );
    for ( const auto& file : files )
    {
        const auto message = quarn::test::exception_message(
            [&file] {
                static_cast< void >(
                    quarn::load_hybrid_solid( file.string() ) );
            } );
        if ( message != "no exception" )
        {
            EXPECT_THAT( message, testing::StartsWith( "[load_hybrid_solid]" ) )
                << file;
        }
    }
}
