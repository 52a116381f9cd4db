/*
 * Exercises Point directly: default zero components, component access, arithmetic operators, the
 * division guard with its exact error message, tolerance equality, lexicographic ordering used as
 * a std::map key, string output, and point_point_distance. Two parameterized suites bracket the
 * division threshold and the inexact_equal tolerance from both sides.
 */
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/point_point_distance.hpp>

#include "geometry_printers.hpp"

#include <cmath>
#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
    using quarn::Point;

    // Matched with EXPECT_STREQ, so this text must follow the library's message character for
    // character.
    constexpr auto DIVISION_MESSAGE
        = "[Point::operator/] Cannot divide Point by something close to zero";

    TEST( Point, DefaultIsOriginAndComponentsAreAddressable )
    {
        Point< 3 > point;
        EXPECT_THAT( point.values(), ::testing::ElementsAre( 0., 0., 0. ) );
        point.set_value( 1, 4.5 );
        EXPECT_EQ( point.value( 1 ), 4.5 );
        EXPECT_EQ( point, ( Point< 3 > { { 0., 4.5, 0. } } ) );
        EXPECT_NE( point, Point< 3 > {} );
    }

    TEST( Point, ArithmeticMatchesHandValues )
    {
        const Point< 3 > a { { 1., 2., 3. } };
        const Point< 3 > b { { 0.5, -1., 4. } };
        EXPECT_EQ( a + b, ( Point< 3 > { { 1.5, 1., 7. } } ) );
        EXPECT_EQ( a - b, ( Point< 3 > { { 0.5, 3., -1. } } ) );
        EXPECT_EQ( -a, ( Point< 3 > { { -1., -2., -3. } } ) );
        EXPECT_EQ( a * 2., ( Point< 3 > { { 2., 4., 6. } } ) );
        EXPECT_EQ( 2. * a, a * 2. );
        EXPECT_EQ( a / 4., ( Point< 3 > { { 0.25, 0.5, 0.75 } } ) );

        auto c = a;
        c += b;
        c -= a;
        EXPECT_EQ( c, b );
        c *= 4.;
        c /= 2.;
        EXPECT_EQ( c, b * 2. );
    }

    // Arithmetic and string output are also checked for nine components, not only spatial sizes.
    TEST( Point, NineComponentsCarryHarmonicCoefficients )
    {
        Point< 9 > q;
        for ( quarn::local_index_t i = 0; i < 9; i++ )
        {
            q.set_value( i, i );
        }
        const auto doubled = q + q;
        for ( quarn::local_index_t i = 0; i < 9; i++ )
        {
            EXPECT_EQ( doubled.value( i ), 2. * i );
        }
        // Whole values print without a decimal part, and components are separated by single
        // blanks.
        EXPECT_EQ( q.string(), "0 1 2 3 4 5 6 7 8" );
    }

    class PointDivision : public ::testing::TestWithParam< double >
    {
    };

    TEST_P( PointDivision, ByNearZeroThrowsThePlatformMessage )
    {
        const Point< 3 > point { { 1., 2., 3. } };
        try
        {
            [[maybe_unused]] const auto result = point / GetParam();
            FAIL() << "no exception for divider " << GetParam();
        }
        catch ( const quarn::CorvaneException& error )
        {
            EXPECT_STREQ( error.what(), DIVISION_MESSAGE );
        }
        auto copy = point;
        EXPECT_THROW( copy /= GetParam(), quarn::CorvaneException );
        // A throwing /= must leave the point unchanged.
        EXPECT_EQ( copy, point );
    }

    // Zero of either sign and magnitudes up to 1e-30 must all throw, while the next test shows
    // that 1e-29 is accepted, so the threshold lies between them.
    INSTANTIATE_TEST_SUITE_P( NotAbove1e30, PointDivision,
        ::testing::Values( 0., -0., 1e-30, -1e-30, 1e-31 ) );

    TEST( Point, DivisionJustAboveTheThresholdIsAllowed )
    {
        const Point< 2 > point { { 1e-29, -2e-29 } };
        const auto result = point / 1e-29;
        EXPECT_DOUBLE_EQ( result.value( 0 ), 1. );
        EXPECT_DOUBLE_EQ( result.value( 1 ), -2. );
    }

    struct InexactCase
    {
        double offset;
        bool equal;
    };

    class PointInexactEqual : public ::testing::TestWithParam< InexactCase >
    {
    };

    TEST_P( PointInexactEqual, ComparesTheDistanceWithGlobalEpsilon )
    {
        const auto [offset, equal] = GetParam();
        const Point< 3 > base { { 10., -3., 7. } };
        // The offset is the Euclidean distance, spread over all three axes.
        const auto step = offset / std::sqrt( 3. );
        // With step = offset / sqrt(3), the move (step, -step, step) has length offset; an offset
        // of 1e-3 gives a step of about 5.77e-4.
        const Point< 3 > moved = base + Point< 3 > { { step, -step, step } };
        EXPECT_EQ( base.inexact_equal( moved ), equal );
        EXPECT_EQ( moved.inexact_equal( base ), equal );

        Point< 9 > origin;
        Point< 9 > shifted;
        // The same offset on the ninth component alone checks that the tolerance applies to the
        // full distance in higher dimensions.
        shifted.set_value( 8, offset );
        EXPECT_EQ( origin.inexact_equal( shifted ), equal );
    }

    // 0.99e-6 must still compare equal and 1.01e-6 must not, which pins the tolerance at 1e-6
    // within one percent.
    INSTANTIATE_TEST_SUITE_P( AroundTolerance, PointInexactEqual,
        ::testing::Values( InexactCase { 0., true },
            InexactCase { 0.5e-6, true }, InexactCase { 0.99e-6, true },
            InexactCase { 1.01e-6, false }, InexactCase { 1e-3, false } ) );

    TEST( Point, LessIsLexicographicSoPointsKeyAMap )
    {
        const Point< 2 > a { { 0., 5. } };
        const Point< 2 > b { { 1., -5. } };
        const Point< 2 > c { { 1., 0. } };
        // The first component decides here (0 < 1), even though a's second component is larger; b
        // < c is settled by the second component.
        EXPECT_TRUE( a < b );
        EXPECT_TRUE( b < c );
        EXPECT_FALSE( c < b );
        EXPECT_FALSE( a < a );

        std::map< Point< 2 >, int > ids;
        ids[c] = 2;
        ids[a] = 0;
        ids[b] = 1;
        // A key equal to a replaces its value instead of adding an entry, so the map keeps three
        // keys.
        ids[Point< 2 > { { 0., 5. } }] = 10;
        ASSERT_EQ( ids.size(), 3 );
        auto it = ids.begin();
        EXPECT_EQ( it->first, a );
        EXPECT_EQ( it->second, 10 );
        EXPECT_EQ( ( ++it )->first, b );
        EXPECT_EQ( ( ++it )->first, c );
    }

    TEST( Point, StringSeparatesComponentsWithBlanks )
    {
        EXPECT_EQ( ( Point< 3 > { { 1., 2.5, -3. } } ).string(), "1 2.5 -3" );
        EXPECT_EQ( Point< 2 > {}.string(), "0 0" );
    }

    TEST( PointPointDistance, MatchesPythagoreanTriples )
    {
        const Point< 3 > a { { 1., 1., 1. } };
        const Point< 3 > b { { 2., 3., 3. } };
        // The differences (1, 2, 2) give 1 + 4 + 4 = 9, so the distance is 3.
        EXPECT_DOUBLE_EQ( quarn::point_point_distance( a, b ), 3. );
        EXPECT_DOUBLE_EQ( quarn::point_point_distance_squared( a, b ), 9. );
        EXPECT_DOUBLE_EQ( quarn::point_point_distance( b, a ), 3. );
        EXPECT_DOUBLE_EQ( quarn::point_point_distance(
                              Point< 2 > {}, Point< 2 > { { -3., 4. } } ),
            5. );
        EXPECT_EQ( quarn::point_point_distance( a, a ), 0. );
    }
} // namespace
