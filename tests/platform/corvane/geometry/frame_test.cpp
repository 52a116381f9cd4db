/*
 * Tests Frame, which stores one direction vector per axis. A default frame holds the unit axes,
 * and set_direction replaces a single axis. rescale and normalize return new frames and leave the
 * original as it was. Normalizing a null axis throws the error raised by Point division. + adds
 * the frames axis by axis, and frame * vector gives the dot product of the vector with each axis.
 */
#include <corvane/geometry/frame.hpp>

#include "geometry_printers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
    using quarn::Frame;
    using quarn::Vector;

    TEST( Frame, DefaultIsTheUnitAxes )
    {
        const Frame< 3 > frame;
        EXPECT_EQ( frame.direction( 0 ), ( Vector< 3 > { { 1., 0., 0. } } ) );
        EXPECT_EQ( frame.direction( 1 ), ( Vector< 3 > { { 0., 1., 0. } } ) );
        EXPECT_EQ( frame.direction( 2 ), ( Vector< 3 > { { 0., 0., 1. } } ) );
    }

    TEST( Frame, SetDirectionReplacesOneAxis )
    {
        Frame< 3 > frame;
        // Only axis 1 changes; the checks that follow confirm that axes 0 and 2 keep their
        // defaults.
        frame.set_direction( 1, Vector< 3 > { { 0., 2., 1. } } );
        EXPECT_EQ( frame.direction( 1 ), ( Vector< 3 > { { 0., 2., 1. } } ) );
        EXPECT_EQ( frame.direction( 0 ), ( Vector< 3 > { { 1., 0., 0. } } ) );
        EXPECT_EQ( frame.direction( 2 ), ( Vector< 3 > { { 0., 0., 1. } } ) );
    }

    TEST( Frame, RescaleAndNormalizeReturnNewFrames )
    {
        const Frame< 3 > frame { { Vector< 3 > { { 3., 4., 0. } },
            Vector< 3 > { { 0., 0., 0.5 } },
            Vector< 3 > { { -2., 0., 0. } } } };

        const auto small = frame.rescale( 0.2 );
        EXPECT_EQ( small.direction( 0 ), frame.direction( 0 ) * 0.2 );
        EXPECT_EQ( small.direction( 1 ), frame.direction( 1 ) * 0.2 );
        EXPECT_EQ( small.direction( 2 ), frame.direction( 2 ) * 0.2 );
        // The source frame must still hold its original axis 0, which shows that rescale returned
        // a copy.
        EXPECT_EQ( frame.direction( 0 ), ( Vector< 3 > { { 3., 4., 0. } } ) );

        const auto unit = small.normalize();
        // (3, 4, 0)·0.2 rounds in floating point, so axis 0 is compared with DoubleEq. The other
        // two axes normalize to exact unit values.
        EXPECT_THAT( unit.direction( 0 ).values(),
            ::testing::Pointwise( ::testing::DoubleEq(),
                std::array< double, 3 > { 0.6, 0.8, 0. } ) );
        EXPECT_EQ( unit.direction( 1 ), ( Vector< 3 > { { 0., 0., 1. } } ) );
        EXPECT_EQ( unit.direction( 2 ), ( Vector< 3 > { { -1., 0., 0. } } ) );
    }

    TEST( Frame, NormalizingANullDirectionRaisesThePointDivisionError )
    {
        Frame< 3 > frame;
        frame.set_direction( 2, Vector< 3 > {} );
        // The try/catch sits inside EXPECT_THROW so the message text can be checked as well as the
        // exception type.
        EXPECT_THROW(
            {
                try
                {
                    [[maybe_unused]] const auto unit = frame.normalize();
                }
                catch ( const quarn::CorvaneException& error )
                {
                    EXPECT_STREQ( error.what(),
                        "[Point::operator/] Cannot divide Point by something "
                        "close to zero" );
                    // The rethrow is required: without it EXPECT_THROW would see no exception and
                    // fail.
                    throw;
                }
            },
            quarn::CorvaneException );
    }

    TEST( Frame, SumAddsAxisByAxisAndProductProjectsOnEachAxis )
    {
        const Frame< 3 > a { { Vector< 3 > { { 1., 0., 0. } },
            Vector< 3 > { { 0., 2., 0. } }, Vector< 3 > { { 1., 1., 1. } } } };
        const Frame< 3 > b { { Vector< 3 > { { 1., 0., 0. } },
            Vector< 3 > { { 0., 0., 2. } }, Vector< 3 > { { -1., 0., 0. } } } };
        const auto sum = a + b;
        EXPECT_EQ( sum.direction( 0 ), ( Vector< 3 > { { 2., 0., 0. } } ) );
        EXPECT_EQ( sum.direction( 1 ), ( Vector< 3 > { { 0., 2., 2. } } ) );
        EXPECT_EQ( sum.direction( 2 ), ( Vector< 3 > { { 0., 1., 1. } } ) );

        const Vector< 3 > d { { 2., -1., 3. } };
        // Each component is one axis of a dotted with d: (1,0,0)·d = 2, (0,2,0)·d = −2, (1,1,1)·d
        // = 4.
        EXPECT_EQ( a * d, ( Vector< 3 > { { 2., -2., 4. } } ) );
        // The sum's axes dotted with d give 4, (0,2,2)·d = −2 + 6 = 4, and (0,1,1)·d = −1 + 3 = 2.
        // Halving these gives (2, 2, 1).
        EXPECT_EQ( sum * d * 0.5, ( Vector< 3 > { { 2., 2., 1. } } ) );
    }
} // namespace
