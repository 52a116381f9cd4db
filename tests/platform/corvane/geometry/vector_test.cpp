/*
 * Checks the vector type's arithmetic, its typing against points, and its length, normalization,
 * dot and cross products. Compile-time assertions pin down which operations return a Vector and
 * which return a Point. Run-time checks then compare hand-computed values, exactly where the
 * numbers are representable and with DoubleEq where division rounds.
 */
#include <corvane/geometry/vector.hpp>

#include "geometry_printers.hpp"

#include <type_traits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
    using quarn::Point;
    using quarn::Vector;

    TEST( Vector, ArithmeticKeepsTheVectorTypeAndMixingGivesAPoint )
    {
        const Vector< 3 > v;
        const Point< 3 > p;
        // Vector-only arithmetic stays a Vector, adding or subtracting a vector to a point yields
        // a Point, and a Point never converts implicitly to a Vector.
        static_assert( std::is_same_v< decltype( v + v ), Vector< 3 > > );
        static_assert( std::is_same_v< decltype( v - v ), Vector< 3 > > );
        static_assert( std::is_same_v< decltype( -v ), Vector< 3 > > );
        static_assert( std::is_same_v< decltype( v * 2. ), Vector< 3 > > );
        static_assert( std::is_same_v< decltype( 2. * v ), Vector< 3 > > );
        static_assert( std::is_same_v< decltype( v / 2. ), Vector< 3 > > );
        static_assert( std::is_same_v< decltype( p + v ), Point< 3 > > );
        static_assert( std::is_same_v< decltype( v + p ), Point< 3 > > );
        static_assert( std::is_same_v< decltype( p - v ), Point< 3 > > );
        static_assert( !std::is_convertible_v< Point< 3 >, Vector< 3 > > );

        const Vector< 3 > a { { 1., 2., 3. } };
        const Vector< 3 > b { { -1., 0.5, 2. } };
        EXPECT_EQ( a + b, ( Vector< 3 > { { 0., 2.5, 5. } } ) );
        EXPECT_EQ( a - b, ( Vector< 3 > { { 2., 1.5, 1. } } ) );
        // Unary minus applies before the scaling, giving (-1, -2, -3) * 0.5.
        EXPECT_EQ( -a * 0.5, ( Vector< 3 > { { -0.5, -1., -1.5 } } ) );
        EXPECT_EQ( ( Point< 3 > { { 1., 1., 1. } } + a ),
            ( Point< 3 > { { 2., 3., 4. } } ) );
        // Traced: a + b = (0, 2.5, 5), doubled gives (0, 5, 10), quartered gives (0, 1.25, 2.5),
        // and subtracting b * 0.5 = (-0.5, 0.25, 1) leaves (0.5, 1, 1.5), which is a * 0.5.
        auto c = a;
        c += b;
        c *= 2.;
        c /= 4.;
        c -= b * 0.5;
        EXPECT_EQ( c, a * 0.5 );
    }

    TEST( Vector, FromTwoPointsGoesFromTheFirstToTheSecond )
    {
        const Point< 3 > from { { 1., 2., 3. } };
        const Point< 3 > to { { 3., 5., 9. } };
        // The two-point constructor gives to minus from, here (2, 3, 6), whose squared length is 4
        // + 9 + 36 = 49.
        const Vector< 3 > v { from, to };
        EXPECT_EQ( v, ( Vector< 3 > { { 2., 3., 6. } } ) );
        EXPECT_EQ( from + v, to );
        EXPECT_DOUBLE_EQ( v.length2(), 49. );
        EXPECT_DOUBLE_EQ( v.length(), 7. );
    }

    TEST( Vector, NormalizeGivesTheUnitVectorOfTheSameDirection )
    {
        const Vector< 3 > v { { 2., 3., 6. } };
        // normalize returns a new vector and leaves v untouched, as checked below.
        const auto unit = v.normalize();
        EXPECT_DOUBLE_EQ( unit.length(), 1. );
        EXPECT_THAT( unit.values(),
            ::testing::Pointwise( ::testing::DoubleEq(),
                std::array< double, 3 > { 2. / 7., 3. / 7., 6. / 7. } ) );
        EXPECT_EQ( v, ( Vector< 3 > { { 2., 3., 6. } } ) );

        // A length of 5e-20 is small yet still divides, giving (0.6, 0.8), so the near-zero
        // threshold lies below this length.
        const Vector< 2 > tiny { { 3e-20, 4e-20 } };
        EXPECT_DOUBLE_EQ( tiny.normalize().value( 0 ), 0.6 );
    }

    TEST( Vector, NormalizingANullVectorRaisesThePointDivisionError )
    {
        // Both a zero length and 1e-31 are rejected. The message shows that normalize divides
        // through the Point division, whose near-zero check raises the error.
        for ( const auto length : { 0., 1e-31 } )
        {
            const Vector< 3 > v { { 0., length, 0. } };
            try
            {
                [[maybe_unused]] const auto unit = v.normalize();
                FAIL() << "no exception for length " << length;
            }
            catch ( const quarn::CorvaneException& error )
            {
                EXPECT_STREQ( error.what(),
                    "[Point::operator/] Cannot divide "
                    "Point by something close to zero" );
            }
        }
    }

    TEST( Vector, DotAndCrossMatchHandValues )
    {
        const Vector< 3 > x { { 1., 0., 0. } };
        const Vector< 3 > y { { 0., 1., 0. } };
        const Vector< 3 > z { { 0., 0., 1. } };
        EXPECT_EQ( x.cross( y ), z );
        EXPECT_EQ( y.cross( z ), x );
        EXPECT_EQ( z.cross( x ), y );
        EXPECT_EQ( y.cross( x ), -z );

        const Vector< 3 > a { { 1., 2., 3. } };
        const Vector< 3 > b { { 4., 5., 6. } };
        // a x b = (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3) and a . b = 4 + 10 + 18 = 32.
        // The cross product is orthogonal to both inputs and is zero for parallel ones.
        EXPECT_EQ( a.cross( b ), ( Vector< 3 > { { -3., 6., -3. } } ) );
        EXPECT_EQ( a.dot( b ), 32. );
        EXPECT_EQ( a.cross( b ).dot( a ), 0. );
        EXPECT_EQ( a.cross( b ).dot( b ), 0. );
        EXPECT_EQ( a.cross( a ), Vector< 3 > {} );

        EXPECT_EQ(
            ( Vector< 2 > { { 1., -2. } } ).dot( Vector< 2 > { { 3., 4. } } ),
            -5. );
        // Components left unset stay zero, so the length is sqrt( 9 + 16 ) = 5.
        Vector< 9 > q;
        q.set_value( 0, 3. );
        q.set_value( 8, 4. );
        EXPECT_DOUBLE_EQ( q.length(), 5. );
    }
} // namespace
