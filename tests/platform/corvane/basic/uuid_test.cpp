/*
 * Tests quarn::uuid: a default-constructed id is random and prints as lowercase version-4 text
 * that parses back to an equal id. Ids work as keys in both absl and std hash sets and compare by
 * value, and text that is not a UUID throws CorvaneException.
 */
#include <corvane/basic/uuid.hpp>

#include <unordered_set>

#include <absl/container/flat_hash_set.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>

TEST( Uuid, TextFormRoundTripsAndIsVersion4 )
{
    const quarn::uuid id;
    const auto text = id.string();
    // The fixed 4 and the leading 8, 9, a or b mark the version and the variant of a random UUID.
    EXPECT_THAT( text,
        ::testing::MatchesRegex( "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab]["
                                 "0-9a-f]{3}-[0-9a-f]{12}" ) );
    EXPECT_EQ( quarn::uuid { text }, id );
}

TEST( Uuid, RandomIdsAreDistinctHashableAndOrdered )
{
    absl::flat_hash_set< quarn::uuid > ids;
    std::unordered_set< quarn::uuid > std_ids;
    for ( int i = 0; i < 1000; ++i )
    {
        const quarn::uuid id;
        ids.insert( id );
        std_ids.insert( id );
    }
    EXPECT_EQ( ids.size(), 1000 );
    EXPECT_EQ( std_ids.size(), 1000 );
    const quarn::uuid a { "00000000-0000-4000-8000-000000000001" };
    const quarn::uuid b { "00000000-0000-4000-8000-000000000002" };
    EXPECT_LT( a, b );
    EXPECT_NE( a, b );
}

TEST( Uuid, MalformedTextIsRejected )
{
    // The cases are empty text, text far too short, a non-hex digit, and an x in place of a dash.
    for ( const auto* text :
        { "", "not-a-uuid", "00000000-0000-4000-8000-00000000000g",
            "00000000x0000-4000-8000-000000000001" } )
    {
        EXPECT_THROW( quarn::uuid { text }, quarn::CorvaneException ) << text;
    }
}
