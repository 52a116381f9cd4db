#include <gtest/gtest.h>

#include "fuzz_inputs.hpp"
#include "value_points_csv.hpp"

namespace
{
    template < quarn::index_t dimension >
    void expect_read_or_refused( const std::filesystem::path& file )
    {
        try
        {
            static_cast< void >(
                quarn::apps::read_value_points_csv< dimension >( file ) );
        }
        catch ( const quarn::apps::InputError& error )
        {
            EXPECT_TRUE(
                std::string_view { error.what() }.starts_with( file.string() ) )
                << error.what();
        }
    }
} // namespace

// Every committed fuzz input of the CSV reader, seeds and past crashes alike,
// is either read or refused with a message naming the file, in both
// dimensions.
TEST( ValuePointsCsvFuzzInputs, AreReadOrRefusedCleanly )
{
    const auto files = quarn::test::fuzz_inputs( "value_points_csv" );
    ASSERT_FALSE( files.empty() );
    for ( const auto& file : files )
    {
        SCOPED_TRACE( file.string() );
        expect_read_or_refused< 2 >( file );
        expect_read_or_refused< 3 >( file );
    }
}
