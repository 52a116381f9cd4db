/*
 * Tests safe_tetrahedron_barycentric_coordinates, which returns four weights for a point with
 * respect to a tetrahedron's vertices. For a proper tetrahedron the weights sum to 1, give 1 at
 * their own vertex and rebuild the point when applied to the vertices. They turn negative exactly
 * when the point is outside. For flat, collinear or coincident vertices the weights stay finite
 * and non-negative and rebuild the tetrahedron's closest point instead; when all four vertices
 * coincide, each weight is exactly 0.25.
 */
#include <corvane/geometry/barycentric_coordinates.hpp>
#include <corvane/geometry/distance.hpp>

#include "geometry_printers.hpp"
#include "random_points.hpp"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
    using quarn::Point;
    using quarn::Tetrahedron;

    Point< 3 > p3( double x, double y, double z )
    {
        return Point< 3 > { { x, y, z } };
    }

    // Sums vertex( v ) * weights[v] starting from a default Point, which turns the weights back
    // into a position.
    Point< 3 > combine(
        const std::array< double, 4 >& weights, const Tetrahedron& tetrahedron )
    {
        Point< 3 > result;
        for ( quarn::local_index_t v = 0; v < 4; v++ )
        {
            result += tetrahedron.vertex( v ) * weights[v];
        }
        return result;
    }

    double sum( const std::array< double, 4 >& weights )
    {
        return weights[0] + weights[1] + weights[2] + weights[3];
    }

    TEST( SafeTetrahedronBarycentricCoordinates, VerticesGetUnitWeights )
    {
        const Tetrahedron tetrahedron { p3( 1, 0, 0 ), p3( 0, 2, 0 ),
            p3( 0, 0, 3 ), p3( 1, 1, 1 ) };
        for ( quarn::local_index_t v = 0; v < 4; v++ )
        {
            const auto weights
                = quarn::safe_tetrahedron_barycentric_coordinates(
                    tetrahedron.vertex( v ), tetrahedron );
            for ( quarn::local_index_t w = 0; w < 4; w++ )
            {
                // With a tolerance of 1e-15, a vertex must map to its own unit weight with only
                // rounding error.
                EXPECT_NEAR( weights[w], v == w ? 1. : 0., 1e-15 );
            }
        }
    }

    TEST( SafeTetrahedronBarycentricCoordinates,
        ReproduceAnyPointAndExtrapolateOutside )
    {
        quarn::RandomPoints random { 5 };
        int outside { 0 };
        for ( int test = 0; test < 1000; test++ )
        {
            // Random tetrahedra and points come from the same cube, so a sizable share of the
            // points falls outside.
            const Tetrahedron tetrahedron { random.point< 3 >( -1, 1 ),
                random.point< 3 >( -1, 1 ), random.point< 3 >( -1, 1 ),
                random.point< 3 >( -1, 1 ) };
            const auto point = random.point< 3 >( -1, 1 );
            const auto weights
                = quarn::safe_tetrahedron_barycentric_coordinates(
                    point, tetrahedron );
            EXPECT_NEAR( sum( weights ), 1., 1e-9 );
            EXPECT_LE( quarn::point_point_distance(
                           combine( weights, tetrahedron ), point ),
                1e-8 );
            // Outside means a positive distance, and the check requires a negative weight exactly
            // then.
            const auto is_outside
                = quarn::point_tetrahedron_distance( point, tetrahedron ) > 0;
            const auto has_negative = weights[0] < 0 || weights[1] < 0
                || weights[2] < 0 || weights[3] < 0;
            EXPECT_EQ( is_outside, has_negative );
            outside += is_outside ? 1 : 0;
        }
        // More than 100 of the 1000 points must be outside, so the extrapolating case is really
        // exercised.
        EXPECT_GT( outside, 100 );
    }

    TEST( SafeTetrahedronBarycentricCoordinates,
        FlatTetrahedraGiveTheCoordinatesOfTheClosestPoint )
    {
        // The degenerate cases are four points in one plane, one vertex inside the triangle of the
        // others, a 1e-14 lift off the plane, four points on one line in shuffled order, and three
        // coincident vertices forming a segment.
        const std::vector< std::pair< std::string, Tetrahedron > > flats {
            { "coplanar square",
                Tetrahedron { p3( 0, 0, 0 ), p3( 2, 0, 0 ), p3( 2, 2, 0 ),
                    p3( 0, 2, 0 ) } },
            { "coplanar, one vertex inside",
                Tetrahedron { p3( 0, 0, 0 ), p3( 3, 0, 0 ), p3( 1, 1, 0 ),
                    p3( 0, 3, 0 ) } },
            { "nearly coplanar",
                Tetrahedron { p3( 0, 0, 0 ), p3( 2, 0, 0 ), p3( 2, 2, 1e-14 ),
                    p3( 0, 2, 0 ) } },
            { "collinear",
                Tetrahedron { p3( 0, 0, 0 ), p3( 1, 1, 1 ), p3( 3, 3, 3 ),
                    p3( 2, 2, 2 ) } },
            { "three coincident",
                Tetrahedron { p3( 1, 0, 0 ), p3( 1, 0, 0 ), p3( 4, 0, 0 ),
                    p3( 1, 0, 0 ) } },
        };
        // Queries lie on the plane, above it, off to one side, on the collinear line, and past the
        // segment's far end at (4, 0, 0).
        const std::vector< Point< 3 > > points { p3( 1, 0.5, 0 ),
            p3( 1.5, 1.5, 0.7 ), p3( -1, -1, -1 ), p3( 2.5, 2.5, 2.5 ),
            p3( 5, 0, 0 ) };
        for ( const auto& [name, tetrahedron] : flats )
        {
            for ( const auto& point : points )
            {
                SCOPED_TRACE( name + " at " + point.string() );
                const auto weights
                    = quarn::safe_tetrahedron_barycentric_coordinates(
                        point, tetrahedron );
                // Non-negative weights that sum to 1 describe a point of the tetrahedron, never an
                // extrapolation.
                for ( const auto weight : weights )
                {
                    EXPECT_TRUE( std::isfinite( weight ) );
                    EXPECT_GE( weight, -1e-12 );
                }
                EXPECT_NEAR( sum( weights ), 1., 1e-12 );
                // That point must be the projection of the query onto the degenerate tetrahedron.
                EXPECT_LE( quarn::point_point_distance(
                               combine( weights, tetrahedron ),
                               quarn::point_tetrahedron_projection(
                                   point, tetrahedron ) ),
                    1e-9 );
            }
        }
    }

    TEST(
        SafeTetrahedronBarycentricCoordinates, CollapsedToAPointSharesEqually )
    {
        const Tetrahedron point { p3( 1, 2, 3 ), p3( 1, 2, 3 ), p3( 1, 2, 3 ),
            p3( 1, 2, 3 ) };
        // Every weight is an equal share here, even though (0, 0, 0) is far from the collapsed
        // vertex at (1, 2, 3).
        const auto weights = quarn::safe_tetrahedron_barycentric_coordinates(
            p3( 0, 0, 0 ), point );
        for ( const auto weight : weights )
        {
            EXPECT_EQ( weight, 0.25 );
        }
    }
} // namespace
