#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/model/io/load_brep_msh.hpp>

#include "exception_message.hpp"
#include "fuzz_inputs.hpp"

// Every committed fuzz input of the MSH reader, seeds and past crashes alike,
// is either read or refused by the reader's own error.
TEST( LoadBRepMshFuzzInputs, AreReadOrRefusedCleanly )
{
    const auto files = quarn::test::fuzz_inputs( "msh_reader" );
    ASSERT_FALSE( files.empty() );
    for ( const auto& file : files )
    {
        const auto message = quarn::test::exception_message( [&file]
            { static_cast< void >( quarn::load_brep_msh( file.string() ) ); } );
        if ( message != "no exception" )
        {
            EXPECT_THAT( message, testing::StartsWith( "[load_brep_msh]" ) )
                << file;
        }
    }
}
