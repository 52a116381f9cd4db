/*
 * Checks BoundingBox::intersects against triangles, in 3D and in 2D, using hand-picked cases and
 * 20000 random ones. Each case is also checked against clipping_meets, a separate reference built
 * on polygon clipping, so the two methods confirm each other. The hand cases aim at the
 * configurations that an intersection test based only on vertices or edges gets wrong. In these
 * cases, touching the box boundary counts as meeting.
 */
#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/triangle.hpp>

#include "box_of.hpp"
#include "geometry_printers.hpp"
#include "random_points.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
    using quarn::BoundingBox;
    using quarn::Point;
    using quarn::Triangle;
    using quarn::test::box_of;

    // Builds a 3D point from its three coordinates. It keeps the long case tables readable.
    Point< 3 > p3( double x, double y, double z )
    {
        return Point< 3 > { { x, y, z } };
    }

    // Independent reference: clip the triangle by the six half-spaces of
    // the box; something survives exactly when they meet.
    bool clipping_meets(
        const BoundingBox< 3 >& box, const Triangle< 3 >& triangle )
    {
        // The working polygon starts as the triangle's three vertices. Each of the six half-spaces
        // in turn cuts it down, in the manner of Sutherland–Hodgman clipping.
        std::vector< Point< 3 > > polygon { triangle.vertices().begin(),
            triangle.vertices().end() };
        for ( quarn::local_index_t axis = 0; axis < 3; axis++ )
        {
            for ( const auto side : { -1., 1. } )
            {
                // side -1 selects the min face of the axis and side +1 the max face. Multiplying
                // by side below turns both cases into one test of the form "coordinate - bound <=
                // 0".
                const auto bound = side < 0 ? box.min().value( axis )
                                            : box.max().value( axis );
                // For side -1 this keeps x >= min, and for side +1 it keeps x <= max. The
                // comparison is not strict, so a point lying exactly on a face stays in. This is
                // why "lying on the top face" and "vertex on the corner" count as meeting.
                const auto inside = [&]( const Point< 3 >& point )
                { return side * ( point.value( axis ) - bound ) <= 0; };
                std::vector< Point< 3 > > clipped;
                for ( std::size_t i = 0; i < polygon.size(); i++ )
                {
                    const auto& a = polygon[i];
                    // The modulo wraps the last vertex back to the first, which closes the
                    // polygon. A polygon reduced to one or two points still works, since it just
                    // gives degenerate edges.
                    const auto& b = polygon[( i + 1 ) % polygon.size()];
                    if ( inside( a ) )
                    {
                        clipped.push_back( a );
                    }
                    // This branch runs only when exactly one endpoint is inside, so the two
                    // coordinates on this axis differ and the division cannot be by zero. Example:
                    // with a.x = -1, b.x = 2 and bound 0, ratio = 1/3 and the new point lies at x
                    // = 0.
                    if ( inside( a ) != inside( b ) )
                    {
                        const auto ratio = ( bound - a.value( axis ) )
                            / ( b.value( axis ) - a.value( axis ) );
                        clipped.push_back( a + ( b - a ) * ratio );
                    }
                }
                // The next half-space clips this result, not the original triangle.
                polygon = clipped;
                // An empty polygon means everything lies outside this one plane. No later plane
                // can bring points back, so the function stops early.
                if ( polygon.empty() )
                {
                    return false;
                }
            }
        }
        // Any point that survives all six planes lies both in the box and in the triangle.
        return true;
    }

    // One named case: the triangle to test and whether it should meet the unit cube.
    struct Case
    {
        std::string name;
        Triangle< 3 > triangle;
        bool meets;
    };

    TEST( BoundingBoxTriangleIntersection, CasesThatFoolVertexAndEdgeTests )
    {
        const auto cube = box_of( p3( 0, 0, 0 ), p3( 1, 1, 1 ) );
        // Example of the "beyond the corner" cases: the hypotenuse runs from (0.8, 1.9) to (1.9,
        // 0.8) on the line x + y = 2.7. The triangle lies where x + y >= 2.7, but the cube's
        // nearest corner (1, 1) has x + y = 2, so the cube and triangle are apart even though
        // their bounding boxes overlap. The 1.001 case sits next to the exact-contact case at z =
        // 1 and checks that the boundary is handled precisely.
        const std::vector< Case > cases {
            { "inside",
                Triangle< 3 > { p3( 0.1, 0.1, 0.1 ), p3( 0.9, 0.2, 0.3 ),
                    p3( 0.5, 0.8, 0.6 ) },
                true },
            { "cuts through with every vertex and edge outside",
                Triangle< 3 > {
                    p3( -10, -10, 0.5 ), p3( 10, -10, 0.5 ), p3( 0, 20, 0.5 ) },
                true },
            { "one edge crosses, vertices outside",
                Triangle< 3 > {
                    p3( -1, 0.5, 0.5 ), p3( 2, 0.5, 0.5 ), p3( 0.5, 0.5, 5 ) },
                true },
            { "boxes overlap, plane crosses, but beyond the corner",
                Triangle< 3 > {
                    p3( 0.8, 1.9, 0.5 ), p3( 1.9, 0.8, 0.5 ), p3( 2, 2, 0.5 ) },
                false },
            { "tilted, beyond the corner",
                Triangle< 3 > {
                    p3( 0.8, 1.9, 0.2 ), p3( 1.9, 0.8, 0.4 ), p3( 2, 2, 0.9 ) },
                false },
            { "plane misses the box",
                Triangle< 3 > {
                    p3( -1, 0, 2.5 ), p3( 2, 0, 2.5 ), p3( 0, 3, -0.6 ) },
                false },
            { "vertex on the corner",
                Triangle< 3 > { p3( 1, 1, 1 ), p3( 2, 1, 1 ), p3( 1, 3, 2 ) },
                true },
            { "edge along a box edge",
                Triangle< 3 > { p3( 0, 1, 1 ), p3( 1, 1, 1 ), p3( 0.5, 2, 2 ) },
                true },
            { "lying on the top face",
                Triangle< 3 > {
                    p3( -1, -1, 1 ), p3( 3, -1, 1 ), p3( -1, 3, 1 ) },
                true },
            { "just above the top face",
                Triangle< 3 > { p3( -1, -1, 1.001 ), p3( 3, -1, 1.001 ),
                    p3( -1, 3, 1.001 ) },
                false },
            { "flat triangle through the box",
                Triangle< 3 > { p3( -1, 0.5, 0.5 ), p3( 0.5, 0.5, 0.5 ),
                    p3( 2, 0.5, 0.5 ) },
                true },
            { "flat triangle past the corner",
                Triangle< 3 > { p3( 0.8, 1.9, 0.5 ), p3( 1.35, 1.35, 0.5 ),
                    p3( 1.9, 0.8, 0.5 ) },
                false },
        };
        // Both the method under test and the reference must give the expected answer. The
        // reference is therefore validated on known cases before it is trusted in the random test.
        for ( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            EXPECT_EQ( cube.intersects( test.triangle ), test.meets );
            EXPECT_EQ( clipping_meets( cube, test.triangle ), test.meets );
        }
        // A default-constructed box is expected to meet nothing, even a triangle that has a vertex
        // at the origin.
        EXPECT_FALSE( BoundingBox< 3 > {}.intersects(
            Triangle< 3 > { p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 0, 1, 0 ) } ) );
    }

    TEST( BoundingBoxTriangleIntersection, AgreesWithClippingOnRandomCases )
    {
        // The fixed seed makes the 20000 cases the same on every run, so a failure can be
        // reproduced.
        quarn::RandomPoints random { 41 };
        int meeting { 0 };
        for ( int test = 0; test < 20000; test++ )
        {
            const auto corner = random.point< 3 >( -1, 0.5 );
            const auto box
                = box_of( corner, corner + random.point< 3 >( 0.1, 1 ) );
            const auto center = random.point< 3 >( -0.5, 0.5 );
            const Triangle< 3 > triangle { center + random.point< 3 >( -1, 1 ),
                center + random.point< 3 >( -1, 1 ),
                center + random.point< 3 >( -1, 1 ) };
            const auto expected = clipping_meets( box, triangle );
            // The failure message prints the box corners and the three vertices, so a failing
            // random case can be copied into the hand table.
            EXPECT_EQ( box.intersects( triangle ), expected )
                << "box " << box.min().string() << " / " << box.max().string()
                << " triangle " << triangle.vertex( 0 ).string() << " / "
                << triangle.vertex( 1 ).string() << " / "
                << triangle.vertex( 2 ).string();
            meeting += expected ? 1 : 0;
        }
        // The meeting count must fall between 10% and 90% of the trials. Otherwise the random
        // draws would mostly exercise only one outcome.
        EXPECT_GT( meeting, 2000 );
        EXPECT_LT( meeting, 18000 );
    }

    TEST( BoundingBoxTriangleIntersection, InTheDimensionTwo )
    {
        const auto square
            = box_of( Point< 2 > { { 0, 0 } }, Point< 2 > { { 1, 1 } } );
        const auto triangle = []( double x0, double y0, double x1, double y1,
                                  double x2, double y2 )
        {
            return Triangle< 2 > { Point< 2 > { { x0, y0 } },
                Point< 2 > { { x1, y1 } }, Point< 2 > { { x2, y2 } } };
        };
        // The first case is a large triangle that contains the whole square. The second is a small
        // triangle fully inside it.
        EXPECT_TRUE( square.intersects( triangle( -5, -5, 5, -5, 0, 5 ) ) );
        EXPECT_TRUE(
            square.intersects( triangle( 0.2, 0.2, 0.3, 0.2, 0.2, 0.3 ) ) );
        // This triangle touches the square only at the corner (1, 1). The contact counts as
        // meeting.
        EXPECT_TRUE( square.intersects( triangle( 1, 1, 2, 1, 2, 2 ) ) );
        // Overlapping boxes, separated by the hypotenuse's normal only.
        EXPECT_FALSE(
            square.intersects( triangle( 0.8, 1.9, 1.9, 0.8, 2, 2 ) ) );
        // This triangle lies entirely at x >= 2, so the x axis alone separates it from the square.
        EXPECT_FALSE( square.intersects( triangle( 2, 0, 3, 0, 2, 1 ) ) );
    }
} // namespace
