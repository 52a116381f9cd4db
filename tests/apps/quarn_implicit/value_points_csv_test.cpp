#include "value_points_csv.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using quarn::apps::InputError;
using quarn::apps::parse_value_points_csv;

TEST( ValuePointsCsv, ReadsPointsWithOptionalHeaderWeightAndComments )
{
    const auto points = parse_value_points_csv< 3 >( "x, y, z, value, weight\n"
                                                     "# a comment\n"
                                                     "\n"
                                                     "1, 2, 3, 4\n"
                                                     " -1.5e-1 ,0,+2,7,0.5\r\n",
        "points.csv" );
    ASSERT_EQ( points.size(), 2 );
    EXPECT_EQ( points[0].position, ( quarn::Point< 3 > { { 1., 2., 3. } } ) );
    EXPECT_EQ( points[0].value, 4. );
    EXPECT_EQ( points[0].weight, 1. );
    EXPECT_EQ(
        points[1].position, ( quarn::Point< 3 > { { -0.15, 0., 2. } } ) );
    EXPECT_EQ( points[1].weight, 0.5 );

    const auto flat = parse_value_points_csv< 2 >( "0.5,1,2\n", "flat.csv" );
    ASSERT_EQ( flat.size(), 1 );
    EXPECT_EQ( flat[0].value, 2. );
}

TEST( ValuePointsCsv, BadInputNamesTheFileAndLine )
{
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        { "",
            "in.csv: no value points (expected lines of x, y, z, value[, "
            "weight])" },
        { "x,y,z,value\n# nothing\n",
            "in.csv: no value points (expected lines of x, y, z, value[, "
            "weight])" },
        { "1,2,3,4\n1,2,3\n",
            "in.csv:2: expected 4 or 5 columns (x, y, z, value[, weight]), "
            "found 3" },
        { "1,2,3,4\n1,2,3,4,5,6\n",
            "in.csv:2: expected 4 or 5 columns (x, y, z, value[, weight]), "
            "found 6" },
        { "1,2,3,4\n\n1,two,3,4\n",
            "in.csv:3: column 2 is not a number: 'two'" },
        { "1,2,3,nan\n", "in.csv:1: column 4 is not a finite number: 'nan'" },
        { "1,2,3,4,inf\n", "in.csv:1: column 5 is not a finite number: 'inf'" },
        { "1,2,,4\n", "in.csv:1: column 3 is not a number: ''" },
        { "x,y,z,value\nx,y,z,value\n",
            "in.csv:2: column 1 is not a number: 'x'" },
    };
    for ( const auto& c : cases )
    {
        try
        {
            (void)parse_value_points_csv< 3 >( c.text, "in.csv" );
            ADD_FAILURE() << "accepted: " << c.text;
        }
        catch ( const InputError& error )
        {
            EXPECT_EQ( std::string { error.what() }, c.message ) << c.text;
        }
    }
}

TEST( ValuePointsCsv, MissingFileIsReported )
{
    EXPECT_THROW( (void)quarn::apps::read_value_points_csv< 3 >(
                      "/nonexistent/points.csv" ),
        InputError );
}
