/*
 * Tests the quarn_implicit CSV readers. Value points are read as x, y, z, value and an optional
 * weight; orientations are read as gradient components or as dip direction and dip. Each format is
 * tried with and without a header naming the columns. The text is parsed directly, with a file
 * name used only in messages. Each test checks either the parsed fields or the exact InputError
 * text, which names the file and, where it applies, the line.
 */
#include "value_points_csv.hpp"

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orientations_csv.hpp"

using quarn::Point;
using quarn::Vector;
using quarn::apps::InputError;
using quarn::apps::OrientationColumns;
using quarn::apps::parse_orientations_csv;
using quarn::apps::parse_value_points_csv;

TEST( ValuePointsCsv, ReadsPointsWithOptionalHeaderWeightAndComments )
{
    // The positional header, the comment line, the blank line and the CRLF ending are all skipped
    // or trimmed. Spaces around fields and forms like -1.5e-1 and +2 parse, and a row with no
    // weight column gets weight 1.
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

    // In 2D, three columns mean x, y and value.
    const auto flat = parse_value_points_csv< 2 >( "0.5,1,2\n", "flat.csv" );
    ASSERT_EQ( flat.size(), 1 );
    EXPECT_EQ( flat[0].value, 2. );
}

// A header naming the columns is read by name: any order, any case, extra
// columns left unread, the weight still optional; a header naming none of
// them keeps the positional meaning.
TEST( ValuePointsCsv, HeaderNamesTheColumns )
{
    // Matched by name without regard to case: Value is 4, Z is 3, weight is 0.5, y is 2 and X is
    // 1, while formation is left unread.
    const auto named
        = parse_value_points_csv< 3 >( "Value, formation, Z, weight, y, X\n"
                                       "4, top, 3, 0.5, 2, 1\n",
            "named.csv" );
    ASSERT_EQ( named.size(), 1 );
    EXPECT_EQ( named[0].position, ( Point< 3 > { { 1., 2., 3. } } ) );
    EXPECT_EQ( named[0].value, 4. );
    EXPECT_EQ( named[0].weight, 0.5 );

    // None of these names is x, y or value, so the columns keep their positional meaning.
    const auto unnamed = parse_value_points_csv< 2 >(
        "easting, northing, level\n1, 2, 3\n", "unnamed.csv" );
    ASSERT_EQ( unnamed.size(), 1 );
    EXPECT_EQ( unnamed[0].position, ( Point< 2 > { { 1., 2. } } ) );
    EXPECT_EQ( unnamed[0].value, 3. );
}

TEST( OrientationsCsv, ReadsGradientsAndDips )
{
    const auto gradients = parse_orientations_csv< 3 >(
        "1, 2, 3, 0.1, 0.2, 0.3\n", "g.csv", OrientationColumns::gradient, 1. );
    ASSERT_EQ( gradients.size(), 1 );
    EXPECT_EQ( gradients[0].position, ( Point< 3 > { { 1., 2., 3. } } ) );
    EXPECT_EQ( gradients[0].gradient, ( Vector< 3 > { { 0.1, 0.2, 0.3 } } ) );
    EXPECT_EQ( gradients[0].weight, 1. );

    // Named gradient columns in any order: gx 1, gy 2, gz 3, with weight 4 from its own column.
    const auto named = parse_orientations_csv< 3 >(
        "gz, x, y, z, gx, gy, weight\n3, 0, 0, 0, 1, 2, 4\n", "g.csv",
        OrientationColumns::gradient, 1. );
    ASSERT_EQ( named.size(), 1 );
    EXPECT_EQ( named[0].gradient, ( Vector< 3 > { { 1., 2., 3. } } ) );
    EXPECT_EQ( named[0].weight, 4. );

    // Dip direction clockwise from north (+y), dip down from the horizontal:
    // the gradient is the layer's upward normal times the given norm.
    const struct
    {
        double dip_direction;
        double dip;
        Vector< 3 > gradient;
    } dips[] = {
        { 0., 0., Vector< 3 > { { 0., 0., 2. } } },
        { 90., 90., Vector< 3 > { { 2., 0., 0. } } },
        { 180., 30., Vector< 3 > { { 0., -1., std::sqrt( 3. ) } } },
        { 270., 45.,
            Vector< 3 > { { -std::sqrt( 2. ), 0., std::sqrt( 2. ) } } },
    };
    // The expected vectors follow normal = (sin dip · sin dir, sin dip · cos dir, cos dip) times
    // 2. For example, dir 180 and dip 30 give (0, -0.5, 0.866) × 2, which is (0, -1, √3).
    for ( const auto& dip : dips )
    {
        // With no header, the columns are x, y, z, dip_direction, dip; the named header puts dip
        // first.
        for ( const auto header : { "", "dip, dip_direction, x, y, z\n" } )
        {
            const bool named_dips = *header != '\0';
            // std::to_string writes six decimals, which is exact for these whole-degree values.
            const auto text = named_dips
                ? std::to_string( dip.dip ) + ","
                    + std::to_string( dip.dip_direction ) + ",0,0,0\n"
                : "0,0,0," + std::to_string( dip.dip_direction ) + ","
                    + std::to_string( dip.dip ) + "\n";
            // A header naming the dip chooses the dip columns by itself.
            const auto read
                = parse_orientations_csv< 3 >( header + text, "dips.csv",
                    named_dips ? OrientationColumns::gradient
                               : OrientationColumns::dips,
                    2. );
            ASSERT_EQ( read.size(), 1 );
            for ( quarn::local_index_t axis = 0; axis < 3; ++axis )
            {
                EXPECT_NEAR( read[0].gradient.value( axis ),
                    dip.gradient.value( axis ), 1e-12 )
                    << dip.dip_direction << "/" << dip.dip << " " << header;
            }
        }
    }
    // In 2D the columns are x, y, dip and weight. A dip of -90 gives (sin dip, cos dip) = (-1, 0)
    // at norm 1, and the weight is 3.
    const auto section = parse_orientations_csv< 2 >(
        "0, 0, -90, 3\n", "section.csv", OrientationColumns::dips, 1. );
    ASSERT_EQ( section.size(), 1 );
    EXPECT_NEAR( section[0].gradient.value( 0 ), -1., 1e-12 );
    EXPECT_NEAR( section[0].gradient.value( 1 ), 0., 1e-12 );
    EXPECT_EQ( section[0].weight, 3. );
}

namespace
{
    using Read = void( const std::string& );
    // One reader per format; each discards its result, since only the exception is checked. A case
    // with no reader given uses read_values.
    void read_values( const std::string& text )
    {
        (void)parse_value_points_csv< 3 >( text, "in.csv" );
    }
    void gradients( const std::string& text )
    {
        (void)parse_orientations_csv< 3 >(
            text, "in.csv", OrientationColumns::gradient, 1. );
    }
    void dips( const std::string& text )
    {
        (void)parse_orientations_csv< 3 >(
            text, "in.csv", OrientationColumns::dips, 1. );
    }
    void section_dips( const std::string& text )
    {
        (void)parse_orientations_csv< 2 >(
            text, "in.csv", OrientationColumns::dips, 1. );
    }
} // namespace

// Line numbers count comment and blank lines ("in.csv:3" follows a blank line). A second header
// line is read as data. A header that names dip switches even the gradient reader to dips, as the
// case reporting the missing dip_direction shows.
TEST( ValuePointsCsv, BadInputNamesTheFileAndLine )
{
    const struct
    {
        const char* text;
        const char* message;
        Read* read { read_values };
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
        { "# named\nz, value, y\n1, 2, 3\n",
            "in.csv:2: the header has no column 'x' (expected x, y, z, "
            "value[, weight])" },
        { "x, y, z, value, w, note\n1, 2, 3, 4, 5, 6, 7\n",
            "in.csv:2: expected 4 to 6 columns (as the header names them), "
            "found 7" },
        { "value, x, y, z\n1, 2, 3, oops\n",
            "in.csv:2: column 4 is not a number: 'oops'" },
        { "",
            "in.csv: no orientations (expected lines of x, y, z, gx, gy, "
            "gz[, weight])",
            gradients },
        { "0,0,0,1,0\n",
            "in.csv:1: expected 6 or 7 columns (x, y, z, gx, gy, gz[, "
            "weight]), found 5",
            gradients },
        { "0,0,0,1,0,nan\n", "in.csv:1: column 6 is not a finite number: 'nan'",
            gradients },
        { "x,y,z,gx,gy\n0,0,0,1,0\n",
            "in.csv:1: the header has no column 'gz' (expected x, y, z, gx, "
            "gy, gz[, weight])",
            gradients },
        { "0,0,0,90\n",
            "in.csv:1: expected 5 or 6 columns (x, y, z, dip_direction, "
            "dip[, weight]), found 4",
            dips },
        { "0,0,0,90,200\n",
            "in.csv:1: the dip must be from 0 to 180 degrees, got 200", dips },
        { "x,y,z,dip\n0,0,0,10\n",
            "in.csv:1: the header has no column 'dip_direction' (expected x, "
            "y, z, dip_direction, dip[, weight])",
            gradients },
        { "0,0,-181\n",
            "in.csv:1: the dip must be from -180 to 180 degrees, got -181",
            section_dips },
    };
    for ( const auto& c : cases )
    {
        try
        {
            c.read( c.text );
            // Reached only when a case does not throw.
            ADD_FAILURE() << "accepted: " << c.text;
        }
        catch ( const InputError& error )
        {
            // The whole message is compared, so any change to its wording fails here.
            EXPECT_EQ( std::string { error.what() }, c.message ) << c.text;
        }
    }
}

TEST( ValuePointsCsv, MissingFileIsReported )
{
    // An unreadable path is also reported as an InputError, not as a crash or an empty result.
    EXPECT_THROW( (void)quarn::apps::read_value_points_csv< 3 >(
                      "/nonexistent/points.csv" ),
        InputError );
}
