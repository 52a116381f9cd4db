/*
 * Tests quarn's anisotropic point-segment and point-triangle distances, which measure length in
 * units of a Frame whose three direction vectors span the ellipsoid of distance one. The identity
 * frame must reproduce the Euclidean distance, and an axis-aligned frame must divide each axis by
 * its length. Points built on the ellipsoid must sit at distance one, and random skew frames must
 * agree with dense brute-force sampling. A frame with no volume must throw CorvaneException, and
 * Ellipse::bounding_box must be the tightest box around sampled ellipse points.
 */
#include <corvane/geometry/anisotropic_distance.hpp>
#include <corvane/geometry/distance.hpp>
#include <corvane/geometry/ellipse.hpp>

#include "geometry_printers.hpp"
#include "random_points.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace
{
    using quarn::Frame;
    using quarn::Point;
    using quarn::Segment;
    using quarn::Triangle;
    using quarn::Vector;

    Point< 3 > p3( double x, double y, double z )
    {
        return Point< 3 > { { x, y, z } };
    }

    Vector< 3 > v3( double x, double y, double z )
    {
        return Vector< 3 > { { x, y, z } };
    }

    // Uses three independent random vectors in [-1, 1]^3, so frames are generally skewed,
    // non-orthogonal and of unequal lengths.
    Frame< 3 > random_frame( quarn::RandomPoints& random )
    {
        return Frame< 3 > { { Vector< 3 > { random.point< 3 >( -1, 1 ) },
            Vector< 3 > { random.point< 3 >( -1, 1 ) },
            Vector< 3 > { random.point< 3 >( -1, 1 ) } } };
    }

    // Point of the frame ellipse around `center` for the unit vector of
    // coordinates `unit`.
    Point< 3 > on_ellipse( const Point< 3 >& center, const Frame< 3 >& frame,
        const Vector< 3 >& unit )
    {
        // Adds to center each frame.direction( axis ), scaled by the matching coordinate of unit;
        // for unit (1, 0, 0) the result is center + direction( 0 ).
        auto result = center;
        for ( quarn::local_index_t axis = 0; axis < 3; axis++ )
        {
            result += frame.direction( axis ) * unit.value( axis );
        }
        return result;
    }

    TEST( AnisotropicDistance, UnitFrameGivesTheEuclideanDistance )
    {
        quarn::RandomPoints random { 17 };
        // A default-constructed frame must act as the identity.
        const Frame< 3 > unit;
        for ( int test = 0; test < 200; test++ )
        {
            const auto point = random.point< 3 >( -2, 2 );
            const Segment< 3 > segment { random.point< 3 >( -1, 1 ),
                random.point< 3 >( -1, 1 ) };
            const Triangle< 3 > triangle { random.point< 3 >( -1, 1 ),
                random.point< 3 >( -1, 1 ), random.point< 3 >( -1, 1 ) };
            EXPECT_NEAR( quarn::point_segment_anisotropic_distance(
                             point, segment, unit ),
                quarn::point_segment_distance( point, segment ), 1e-12 );
            EXPECT_NEAR( quarn::point_triangle_anisotropic_distance(
                             point, triangle, unit ),
                quarn::point_triangle_distance( point, triangle ), 1e-12 );
        }
    }

    TEST( AnisotropicDistance, EachAxisLengthIsTheUnitAlongIt )
    {
        const Frame< 3 > frame { { v3( 2, 0, 0 ), v3( 0, 1, 0 ),
            v3( 0, 0, 0.5 ) } };
        // The axis lengths are 2, 1 and 0.5, so a gap of d along x counts as d / 2, and along z as
        // 2 d.
        const auto origin = p3( 1, 1, 1 );
        // Closest points straight along x (4 units, axis length 2) and
        // along z (1 unit, axis length 0.5).
        EXPECT_DOUBLE_EQ(
            quarn::point_segment_anisotropic_distance(
                origin, Segment< 3 > { p3( 5, 0, 1 ), p3( 5, 3, 1 ) }, frame ),
            2. );
        EXPECT_DOUBLE_EQ(
            quarn::point_segment_anisotropic_distance(
                origin, Segment< 3 > { p3( -1, 1, 2 ), p3( 3, 1, 2 ) }, frame ),
            2. );
        // The triangle lies in z = 0 and contains (1, 1, 0), since at y = 1 it spans x from -2 to
        // 2; the origin is therefore 1 away along z, again 2 in frame units.
        EXPECT_DOUBLE_EQ( quarn::point_triangle_anisotropic_distance( origin,
                              Triangle< 3 > { p3( -5, -5, 0 ), p3( 5, -5, 0 ),
                                  p3( 0, 5, 0 ) },
                              frame ),
            2. );
        // Farther in plain distance, nearer in the frame: 3 along x beats
        // 1 along z.
        const Segment< 3 > along_x { p3( 4, -5, 1 ), p3( 4, 5, 1 ) };
        const Segment< 3 > along_z { p3( -5, 1, 2 ), p3( 5, 1, 2 ) };
        EXPECT_GT( quarn::point_segment_distance( origin, along_x ),
            quarn::point_segment_distance( origin, along_z ) );
        // In frame units, along_x is 3 / 2 = 1.5 and along_z is 1 / 0.5 = 2, which reverses the
        // plain order of 3 and 1.
        EXPECT_LT(
            quarn::point_segment_anisotropic_distance( origin, along_x, frame ),
            quarn::point_segment_anisotropic_distance(
                origin, along_z, frame ) );
    }

    TEST( AnisotropicDistance, PointsOfTheEllipseAreAtDistanceOne )
    {
        quarn::RandomPoints random { 23 };
        for ( int test = 0; test < 200; test++ )
        {
            const auto frame = random_frame( random );
            const auto center = random.point< 3 >( -1, 1 );
            const Vector< 3 > unit
                = Vector< 3 > { random.point< 3 >( -1, 1 ) }.normalize();
            // Since unit has length one, the point lies on the frame's distance-one ellipsoid.
            const auto point = on_ellipse( center, frame, unit );
            // A segment with equal ends reduces this to a point-to-point anisotropic distance.
            EXPECT_NEAR( quarn::point_segment_anisotropic_distance(
                             center, Segment< 3 > { point, point }, frame ),
                1., 1e-6 );
        }
    }

    TEST( AnisotropicDistance, SkewFramesAgreeWithDenseSampling )
    {
        quarn::RandomPoints random { 29 };
        for ( int test = 0; test < 50; test++ )
        {
            const auto frame = random_frame( random );
            const auto point = random.point< 3 >( -1, 1 );
            const Triangle< 3 > triangle { random.point< 3 >( -1, 1 ),
                random.point< 3 >( -1, 1 ), random.point< 3 >( -1, 1 ) };
            const Segment< 3 > segment { triangle.vertex( 0 ),
                triangle.vertex( 1 ) };
            // Running minima over all the triangle samples and over the subset on the edge from
            // vertex( 0 ) to vertex( 1 ).
            double sampled_triangle { std::numeric_limits< double >::max() };
            double sampled_segment { std::numeric_limits< double >::max() };
            constexpr int steps = 200;
            // The bound i + j <= steps keeps u, v >= 0 and u + v <= 1, so the grid covers the
            // triangle with its edges: 20301 samples, 201 of them (those with j == 0) on the
            // segment.
            for ( int i = 0; i <= steps; i++ )
            {
                for ( int j = 0; i + j <= steps; j++ )
                {
                    const auto u = static_cast< double >( i ) / steps;
                    const auto v = static_cast< double >( j ) / steps;
                    const auto sample = triangle.vertex( 0 ) * ( 1 - u - v )
                        + triangle.vertex( 1 ) * u + triangle.vertex( 2 ) * v;
                    const auto distance
                        = quarn::point_segment_anisotropic_distance(
                            point, Segment< 3 > { sample, sample }, frame );
                    sampled_triangle = std::min( sampled_triangle, distance );
                    if ( j == 0 )
                    {
                        sampled_segment = std::min( sampled_segment, distance );
                    }
                }
            }
            const auto exact_triangle
                = quarn::point_triangle_anisotropic_distance(
                    point, triangle, frame );
            const auto exact_segment
                = quarn::point_segment_anisotropic_distance(
                    point, segment, frame );
            // The exact minimum cannot exceed any sample, apart from 1e-12 of rounding.
            EXPECT_LE( exact_triangle, sampled_triangle + 1e-12 );
            EXPECT_LE( exact_segment, sampled_segment + 1e-12 );
            // It must also lie within 2% of the sampled minimum, an absolute margin below 1 and a
            // relative one above, since with a grid spacing of 1 / 200 some sample lies close to
            // the true closest point.
            EXPECT_NEAR( exact_triangle, sampled_triangle,
                0.02 * std::max( 1., sampled_triangle ) );
            EXPECT_NEAR( exact_segment, sampled_segment,
                0.02 * std::max( 1., sampled_segment ) );
        }
    }

    TEST( AnisotropicDistance, FlatFrameIsRefused )
    {
        // The third vector is the sum of the first two, so the frame spans only the plane z = 0
        // and has no volume.
        const Frame< 3 > flat { { v3( 1, 0, 0 ), v3( 0, 1, 0 ),
            v3( 1, 1, 0 ) } };
        // static_cast< void > discards the returned distance, so only the throw is tested.
        EXPECT_THROW(
            static_cast< void >(
                quarn::point_segment_anisotropic_distance( p3( 0, 0, 0 ),
                    Segment< 3 > { p3( 1, 0, 0 ), p3( 2, 0, 0 ) }, flat ) ),
            quarn::CorvaneException );
    }

    TEST( Ellipse, BoundingBoxIsTheTightestBoxOfItsPoints )
    {
        quarn::RandomPoints random { 31 };
        for ( int test = 0; test < 20; test++ )
        {
            const auto frame = random_frame( random );
            // on_ellipse( ellipse.center(), frame, ... ) below builds its sample points from this
            // same frame.
            const quarn::Ellipse< 3 > ellipse { random.point< 3 >( -1, 1 ),
                frame };
            const auto box = ellipse.bounding_box();
            quarn::BoundingBox< 3 > sampled;
            for ( int sample = 0; sample < 20000; sample++ )
            {
                const auto unit
                    = Vector< 3 > { random.point< 3 >( -1, 1 ) }.normalize();
                const auto point = on_ellipse( ellipse.center(), frame, unit );
                EXPECT_TRUE( box.contains( point ) ) << point.string();
                sampled.add_point( point );
            }
            // On each axis the sampled extremes must come within 2% of the box extent of the box
            // bounds, so a box that contains the points but is too loose fails.
            for ( quarn::local_index_t axis = 0; axis < 3; axis++ )
            {
                const auto extent = box.diagonal().value( axis );
                EXPECT_NEAR( sampled.min().value( axis ),
                    box.min().value( axis ), 0.02 * extent );
                EXPECT_NEAR( sampled.max().value( axis ),
                    box.max().value( axis ), 0.02 * extent );
            }
        }
    }
} // namespace
