/*
 * Tests CoordinateSystem, which is an origin plus non-orthogonal, unequal-length axes. coordinates
 * maps a global point to its coefficients along the axes, and global_coordinates maps coefficients
 * back to a point. The tests check that each direction undoes the other. They also check that
 * construction throws CorvaneException when the axes are linearly dependent, including when one
 * axis is null, but not when the axes are merely tiny.
 */
#include <corvane/geometry/coordinate_system.hpp>

#include "geometry_printers.hpp"

#include <cmath>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
    using quarn::CoordinateSystem;
    using quarn::local_index_t;
    using quarn::Point;
    using quarn::Vector;

    // Compares every component within an absolute 1e-12.
    template < quarn::index_t dimension >
    void expect_near(
        const Point< dimension >& actual, const Point< dimension >& expected )
    {
        EXPECT_THAT( actual.values(),
            ::testing::Pointwise(
                ::testing::DoubleNear( 1e-12 ), expected.values() ) );
    }

    // The axes are neither orthogonal nor of equal length. Coordinates therefore need solving
    // against the whole basis rather than one projection per axis, which a mistake that treats the
    // axes as orthonormal would get wrong.
    CoordinateSystem< 3 > skewed_system()
    {
        return CoordinateSystem< 3 > { { Vector< 3 > { { 2., 0., 0. } },
                                           Vector< 3 > { { 1., 1., 0. } },
                                           Vector< 3 > { { 0.5, 0.3, 3. } } },
            Point< 3 > { { 1., -2., 0.5 } } };
    }

    TEST( CoordinateSystem, KeepsItsOriginAndAxes )
    {
        const auto system = skewed_system();
        // The extra parentheses stop the commas inside the braced initializer from splitting the
        // macro arguments.
        EXPECT_EQ( system.origin(), ( Point< 3 > { { 1., -2., 0.5 } } ) );
        EXPECT_EQ( system.direction( 1 ), ( Vector< 3 > { { 1., 1., 0. } } ) );
    }

    // The origin maps to the zero coordinates, and origin plus axis k maps to the unit vector e_k.
    // This holds whatever the length and skew of the axes.
    TEST( CoordinateSystem, OriginPlusAnAxisHasUnitCoordinates )
    {
        const auto system = skewed_system();
        expect_near( system.coordinates( system.origin() ), Point< 3 > {} );
        for ( local_index_t axis = 0; axis < 3; axis++ )
        {
            Point< 3 > expected;
            expected.set_value( axis, 1. );
            expect_near( system.coordinates(
                             system.origin() + system.direction( axis ) ),
                expected );
        }
    }

    TEST( CoordinateSystem, SkewedBasisRoundTrip )
    {
        const auto system = skewed_system();
        const Point< 3 > coordinates { { 0.3, -1.2, 2. } };
        // 1 + 0.6 - 1.2 + 1, -2 - 1.2 + 0.6, 0.5 + 6
        const Point< 3 > global { { 1.4, -2.6, 6.5 } };
        expect_near( system.global_coordinates( coordinates ), global );
        expect_near( system.coordinates( global ), coordinates );

        // This round trip starts from global points of very different sizes and goes through
        // coordinates and back, the opposite order to the check above.
        const std::vector< Point< 3 > > points { Point< 3 > { { 0., 0., 0. } },
            Point< 3 > { { -5., 7., 1e3 } }, Point< 3 > { { 1e-3, 2., -3. } } };
        for ( const auto& point : points )
        {
            expect_near(
                system.global_coordinates( system.coordinates( point ) ),
                point );
        }
    }

    TEST( CoordinateSystem, PlanarSkewedBasisRoundTrip )
    {
        const CoordinateSystem< 2 > system { { Vector< 2 > { { 1., 2. } },
                                                 Vector< 2 > { { -3., 1. } } },
            Point< 2 > { { 10., 0. } } };
        const Point< 2 > coordinates { { 2., -0.5 } };
        // Worked out: (10, 0) + 2·(1, 2) − 0.5·(−3, 1) = (10 + 2 + 1.5, 0 + 4 − 0.5) = (13.5,
        // 3.5).
        const Point< 2 > global { { 13.5, 3.5 } };
        expect_near( system.global_coordinates( coordinates ), global );
        expect_near( system.coordinates( global ), coordinates );
    }

    TEST( CoordinateSystem, ScaledFrameGivesInverseLengthCoordinates )
    {
        // Axes of length 2: a unit vector along axis 0 is half an axis long,
        // which is how an element length is read from a metric frame.
        const auto s = std::sqrt( 2. );
        const CoordinateSystem< 3 > system {
            { Vector< 3 > { { s, s, 0. } }, Vector< 3 > { { -s, s, 0. } },
                Vector< 3 > { { 0., 0., 2. } } },
            Point< 3 > {}
        };
        const auto normal = Vector< 3 > { { 1., 1., 0. } }.normalize();
        // The origin is zero here, so passing the vector as a point gives its components along the
        // axes. The normal equals 0.5·(√2, √2, 0), hence (0.5, 0, 0), and 1 / 0.5 = 2 recovers the
        // axis length.
        const Vector< 3 > c { system.coordinates( normal ) };
        expect_near( c, Point< 3 > { { 0.5, 0., 0. } } );
        EXPECT_NEAR( 1. / c.length(), 2., 1e-12 );
    }

    // The rejected cases are: a third axis equal to the sum of the first two, a null second axis,
    // and a second axis equal to twice the first. The 2D case has (−2, −2) = −2·(1, 1).
    TEST( CoordinateSystem, FlatAxesAreRejected )
    {
        const std::vector< std::array< Vector< 3 >, 3 > > flat {
            { Vector< 3 > { { 1., 0., 0. } }, Vector< 3 > { { 0., 1., 0. } },
                Vector< 3 > { { 1., 1., 0. } } },
            { Vector< 3 > { { 1., 0., 0. } }, Vector< 3 > {},
                Vector< 3 > { { 0., 0., 1. } } },
            { Vector< 3 > { { 1., 2., 3. } }, Vector< 3 > { { 2., 4., 6. } },
                Vector< 3 > { { 0., 0., 1. } } },
        };
        for ( const auto& axes : flat )
        {
            EXPECT_THROW( ( CoordinateSystem< 3 > { axes, Point< 3 > {} } ),
                quarn::CorvaneException );
        }
        EXPECT_THROW(
            ( CoordinateSystem< 2 > {
                { Vector< 2 > { { 1., 1. } }, Vector< 2 > { { -2., -2. } } },
                Point< 2 > {} } ),
            quarn::CorvaneException );

        // Tiny but well-shaped axes are fine.
        const CoordinateSystem< 3 > tiny {
            { Vector< 3 > { { 1e-12, 0., 0. } },
                Vector< 3 > { { 0., 1e-12, 0. } },
                Vector< 3 > { { 0., 0., 1e-12 } } },
            Point< 3 > {}
        };
        // With every axis of length 1e-12, a point 1e-12 along x must still map to coordinate 1.
        // The rejection above therefore must not come from the axes' size alone.
        EXPECT_NEAR(
            tiny.coordinates( Point< 3 > { { 1e-12, 0., 0. } } ).value( 0 ), 1.,
            1e-12 );
    }
} // namespace
