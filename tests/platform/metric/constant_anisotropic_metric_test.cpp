/*
 * Checks ConstantAnisotropicMetric< 3 >, built from an orthonormal frame and one length per axis.
 * Its length along a direction is the radius, in that direction, of the ellipsoid whose semi-axes
 * are the frame axes scaled by those lengths, and it is the same at every point. The tests cover
 * exact axes, hand-worked diagonals, random directions that must land on the ellipsoid, the
 * isotropic case, and the constructor's checks of lengths and orthonormality with their exact
 * messages.
 */
#include <quarn/common/metric/constant_anisotropic_metric.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <exception_message.hpp>

namespace
{
    using quarn::ConstantAnisotropicMetric;
    using quarn::Frame;
    using quarn::local_index_t;
    using quarn::Point;
    using quarn::Vector;
    using quarn::test::exception_message;

    // An orthonormal frame away from the coordinate axes, so that mixing up
    // frame axes and coordinates shows.
    Frame< 3 > tilted_axes()
    {
        // Each vector has norm 3 / 3 = 1, and the pairwise dot products are 2 + 2 - 4, 2 - 4 + 2
        // and 4 - 2 - 2, all 0.
        return Frame< 3 > { { Vector< 3 > { { 1, 2, 2 } } / 3.,
            Vector< 3 > { { 2, 1, -2 } } / 3.,
            Vector< 3 > { { 2, -2, 1 } } / 3. } };
    }

    // Sorted ascending, so front() and back() are the smallest and largest ellipsoid radii used as
    // bounds below.
    constexpr std::array< double, 3 > AXIS_LENGTHS { 1., 2., 4. };
    // Any point gives the same answer, since the metric does not depend on position.
    const Point< 3 > ANY_POINT { { 10, -3, 7 } };

    TEST( ConstantAnisotropicMetric, EachAxisGivesItsLengthBothWays )
    {
        const auto axes = tilted_axes();
        const ConstantAnisotropicMetric< 3 > metric { axes, AXIS_LENGTHS };
        for ( local_index_t axis = 0; axis < 3; axis++ )
        {
            const auto& direction = axes.direction( axis );
            EXPECT_NEAR( metric.length( ANY_POINT, direction ),
                AXIS_LENGTHS[axis], 1e-14 )
                << "axis " << int( axis );
            // The ellipsoid is symmetric, so the opposite direction must give the same length.
            EXPECT_NEAR( metric.length( ANY_POINT, -direction ),
                AXIS_LENGTHS[axis], 1e-14 )
                << "axis " << int( axis );
        }
    }

    TEST( ConstantAnisotropicMetric, DiagonalsGiveTheEllipsoidRadius )
    {
        const auto axes = tilted_axes();
        const ConstantAnisotropicMetric< 3 > metric { axes, AXIS_LENGTHS };
        struct Case
        {
            Vector< 3 > direction;
            double expected;
        };
        // 1 / sqrt( sum_i c_i^2 / l_i^2 ) worked out by hand for each
        // combination of the axes.
        const std::vector< Case > cases {
            { ( axes.direction( 0 ) + axes.direction( 2 ) ) / std::sqrt( 2. ),
                std::sqrt( 32. / 17. ) },
            { ( axes.direction( 1 ) - axes.direction( 2 ) ) / std::sqrt( 2. ),
                std::sqrt( 32. / 5. ) },
            { ( axes.direction( 0 ) + axes.direction( 1 )
                  + axes.direction( 2 ) )
                    / std::sqrt( 3. ),
                std::sqrt( 48. / 21. ) },
        };
        // In frame coordinates the first direction is (1/√2, 0, 1/√2). The sum is then 0.5 / 1 +
        // 0.5 / 16 = 17 / 32, and the length is sqrt( 32 / 17 ), about 1.372.
        for ( const auto& [direction, expected] : cases )
        {
            EXPECT_NEAR(
                metric.length( ANY_POINT, direction ), expected, 1e-14 )
                << direction.string();
        }
    }

    TEST( ConstantAnisotropicMetric, LengthsEndOnTheEllipsoid )
    {
        const auto axes = tilted_axes();
        const ConstantAnisotropicMetric< 3 > metric { axes, AXIS_LENGTHS };
        // Fixed seed: the 200 directions are the same on every run.
        std::mt19937 random { 7 };
        std::normal_distribution< double > normal;
        for ( int sample = 0; sample < 200; sample++ )
        {
            // Normalising three independent normal draws gives a direction uniformly spread over
            // the sphere.
            const auto direction = Vector< 3 > {
                { normal( random ), normal( random ), normal( random ) }
            }.normalize();
            const auto length = metric.length( ANY_POINT, direction );
            // Every ellipsoid radius lies between the shortest and the longest semi-axis, here 1
            // and 4, with a relative slack of 1e-14.
            EXPECT_GE( length, AXIS_LENGTHS.front() * ( 1 - 1e-14 ) );
            EXPECT_LE( length, AXIS_LENGTHS.back() * ( 1 + 1e-14 ) );
            // The tip must satisfy the ellipsoid equation: its frame coordinates, each divided by
            // that axis length, have squares summing to 1.
            const auto tip = direction * length;
            double ellipsoid { 0 };
            for ( local_index_t axis = 0; axis < 3; axis++ )
            {
                const auto coordinate
                    = tip.dot( axes.direction( axis ) ) / AXIS_LENGTHS[axis];
                ellipsoid += coordinate * coordinate;
            }
            EXPECT_NEAR( ellipsoid, 1., 1e-13 ) << direction.string();
            // The norm of the query direction does not matter.
            EXPECT_NEAR( metric.length( ANY_POINT, direction * 3. ), length,
                1e-14 * length );
        }
    }

    TEST( ConstantAnisotropicMetric, EqualAxisLengthsAreIsotropic )
    {
        // With all three lengths at 0.5 the ellipsoid is a sphere, so any unit direction gives 0.5
        // whatever the frame.
        const ConstantAnisotropicMetric< 3 > metric { tilted_axes(),
            { 0.5, 0.5, 0.5 } };
        // All three directions have unit norm: 0.36 + 0.64 = 1, and (2, 3, 6) has norm 7.
        for ( const auto& direction :
            { Vector< 3 > { { 1, 0, 0 } }, Vector< 3 > { { 0, 0.6, -0.8 } },
                Vector< 3 > { { 2, 3, 6 } } / 7. } )
        {
            EXPECT_NEAR( metric.length( ANY_POINT, direction ), 0.5, 1e-15 );
        }
    }

    TEST( ConstantAnisotropicMetric, RejectsBadLengthsAndAxes )
    {
        struct Case
        {
            Frame< 3 > axes;
            std::array< double, 3 > lengths;
            std::string message;
        };
        constexpr auto nan = std::numeric_limits< double >::quiet_NaN();
        constexpr auto inf = std::numeric_limits< double >::infinity();
        const std::string prefix { "[ConstantAnisotropicMetric] " };
        // The length messages name the first offending axis and print its value. The
        // orthonormality messages name a pair of axes, which can be one axis with itself: (0, 2,
        // 0) reports its squared norm 4. The tilted third axis gives 0.5 / sqrt( 1.25 ), about
        // 0.447214, against axis 0. A NaN component makes the dot product NaN, which the check
        // must still reject.
        const std::vector< Case > cases {
            { tilted_axes(), { 1, 0, 1 },
                "The length of axis 1 must be finite and positive, not 0" },
            { tilted_axes(), { -1, 1, 1 },
                "The length of axis 0 must be finite and positive, not -1" },
            { tilted_axes(), { 1, 1, nan },
                "The length of axis 2 must be finite and positive, not nan" },
            { tilted_axes(), { 1, inf, 1 },
                "The length of axis 1 must be finite and positive, not inf" },
            { Frame< 3 > { { Vector< 3 > { { 1, 0, 0 } },
                  Vector< 3 > { { 0, 2, 0 } }, Vector< 3 > { { 0, 0, 1 } } } },
                { 1, 1, 1 },
                "The axes must be orthonormal: axes 1 and 1 have a dot "
                "product of 4" },
            { Frame< 3 > {
                  { Vector< 3 > { { 1, 0, 0 } }, Vector< 3 > { { 0, 1, 0 } },
                      Vector< 3 > { { 0.5, 0, 1 } }.normalize() } },
                { 1, 1, 1 },
                "The axes must be orthonormal: axes 0 and 2 have a dot "
                "product of 0.447214" },
            { Frame< 3 > {
                  { Vector< 3 > { { 1, 0, 0 } }, Vector< 3 > { { 0, nan, 0 } },
                      Vector< 3 > { { 0, 0, 1 } } } },
                { 1, 1, 1 },
                "The axes must be orthonormal: axes 0 and 1 have a dot "
                "product of nan" },
        };
        for ( const auto& [axes, lengths, message] : cases )
        {
            EXPECT_EQ(
                exception_message(
                    [&] {
                        // Construction alone must throw; the object is never used.
                        ConstantAnisotropicMetric< 3 > metric { axes, lengths };
                    } ),
                prefix + message );
        }
    }

    TEST( ConstantAnisotropicMetric, AcceptsAxesOrthonormalWithinTolerance )
    {
        // Axis 1 has squared norm about 1 + 8e-7, and axes 0 and 2 have a dot product of 2e-7.
        // Deviations this small must pass, and axis 2 still gives its length of 4 within 1e-5.
        const auto slightly_off = Frame< 3 > { { Vector< 3 > { { 1, 0, 0 } },
            Vector< 3 > { { 0, 1 + 4e-7, 0 } },
            Vector< 3 > { { 2e-7, 0, 1 } } } };
        const ConstantAnisotropicMetric< 3 > metric { slightly_off,
            AXIS_LENGTHS };
        EXPECT_NEAR(
            metric.length( ANY_POINT, Vector< 3 > { { 0, 0, 1 } } ), 4., 1e-5 );
    }
} // namespace
