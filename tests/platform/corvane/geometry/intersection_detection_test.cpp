/*
 * Tests triangle_triangle_intersection_detection and polygons_intersection_detection. In these
 * cases, contact only at a shared vertex or a shared edge is not an intersection. Overlap with
 * area, or contact at a point the triangles do not share, is an intersection. Identical triangles
 * and identical facets count as not intersecting. Every hand case is repeated under all vertex
 * orders and both argument orders. Random triangles are compared with a reference based on edge
 * crossings, which is only valid in general position. The polygon tests use quadrilateral facets
 * laid out as in a hexahedral mesh.
 */
#include <corvane/geometry/intersection_detection.hpp>

#include "geometry_printers.hpp"
#include "random_points.hpp"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
    using quarn::Point;
    using quarn::Triangle;
    using quarn::Vector;

    // Builds a 3D point from its three coordinates. It keeps the long case tables readable.
    Point< 3 > p3( double x, double y, double z )
    {
        return Point< 3 > { { x, y, z } };
    }

    // The same triangle under every relabelling of its vertices.
    std::vector< Triangle< 3 > > relabellings( const Triangle< 3 >& triangle )
    {
        // The three cyclic shifts and the three reversed orders together cover all six
        // permutations of the vertices.
        const auto& v = triangle.vertices();
        return { Triangle< 3 > { v[0], v[1], v[2] },
            Triangle< 3 > { v[1], v[2], v[0] },
            Triangle< 3 > { v[2], v[0], v[1] },
            Triangle< 3 > { v[0], v[2], v[1] },
            Triangle< 3 > { v[2], v[1], v[0] },
            Triangle< 3 > { v[1], v[0], v[2] } };
    }

    // The answer may depend neither on vertex order nor on argument order.
    void expect_detection( const Triangle< 3 >& triangle0,
        const Triangle< 3 >& triangle1, bool expected )
    {
        // That is 36 pairs of orders, each tried with both arguments first. ASSERT_EQ ends this
        // helper at the first mismatch, and the calling loop then moves on to the next case.
        for ( const auto& t0 : relabellings( triangle0 ) )
        {
            for ( const auto& t1 : relabellings( triangle1 ) )
            {
                ASSERT_EQ(
                    quarn::triangle_triangle_intersection_detection( t0, t1 ),
                    expected );
                ASSERT_EQ(
                    quarn::triangle_triangle_intersection_detection( t1, t0 ),
                    expected );
            }
        }
    }

    // One named case: the triangle to test against the base triangle, and whether they should
    // intersect.
    struct Case
    {
        std::string name;
        Triangle< 3 > other;
        bool intersects;
    };

    TEST(
        TriangleTriangleIntersectionDetection, SharedFeaturesAndCoplanarCases )
    {
        // The base is a right triangle in the plane z = 0 with legs of length 2. Its hypotenuse
        // lies on x + y = 2.
        const Triangle< 3 > base { p3( 0, 0, 0 ), p3( 2, 0, 0 ),
            p3( 0, 2, 0 ) };
        // "Touching at an unshared point" meets the hypotenuse at (1, 1) and counts, while a
        // shared edge folded to 1e-3 does not. A shared vertex whose other vertices are only 1e-12
        // off the plane is still expected to count as apart.
        const std::vector< Case > cases {
            { "parallel planes",
                Triangle< 3 > { p3( 0, 0, 1 ), p3( 2, 0, 1 ), p3( 0, 2, 1 ) },
                false },
            { "pierces the face",
                Triangle< 3 > {
                    p3( 0.5, 0.5, -1 ), p3( 0.6, 0.5, 1 ), p3( 0.5, 0.6, 1 ) },
                true },
            { "crosses through an edge",
                Triangle< 3 > {
                    p3( 0.5, -1, -1 ), p3( 0.5, -1, 1 ), p3( 0.5, 3, 1 ) },
                true },
            { "plane crossed beside the triangle",
                Triangle< 3 > { p3( 3, 3, -1 ), p3( 3, 4, 1 ), p3( 4, 3, 1 ) },
                false },
            { "shared vertex, apart",
                Triangle< 3 > {
                    p3( 0, 0, 0 ), p3( -1, -1, 1 ), p3( -2, 0, 1 ) },
                false },
            { "shared vertex, standing on it outside",
                Triangle< 3 > {
                    p3( 0, 0, 0 ), p3( -1, 0.5, 1 ), p3( -1, -0.5, -1 ) },
                false },
            { "shared vertex, cutting through",
                Triangle< 3 > {
                    p3( 0, 0, 0 ), p3( 1, 0.5, 1 ), p3( 0.5, 1, -1 ) },
                true },
            { "shared vertex, coplanar, next to it",
                Triangle< 3 > { p3( 0, 0, 0 ), p3( -2, 0, 0 ), p3( 0, -2, 0 ) },
                false },
            { "shared vertex, coplanar, nearly so",
                Triangle< 3 > {
                    p3( 0, 0, 0 ), p3( -2, 0, 1e-12 ), p3( 0, -2, -1e-12 ) },
                false },
            { "shared vertex, coplanar, overlapping",
                Triangle< 3 > { p3( 0, 0, 0 ), p3( 1, 1, 0 ), p3( -1, 3, 0 ) },
                true },
            { "shared vertex, coplanar, along part of an edge",
                Triangle< 3 > { p3( 0, 0, 0 ), p3( 3, 0, 0 ), p3( 1, -2, 0 ) },
                true },
            { "shared edge, hinged",
                Triangle< 3 > { p3( 0, 0, 0 ), p3( 2, 0, 0 ), p3( 1, 0, 1 ) },
                false },
            { "shared edge, folded almost flat",
                Triangle< 3 > {
                    p3( 0, 0, 0 ), p3( 2, 0, 0 ), p3( 0.5, 0.5, 1e-3 ) },
                false },
            { "shared edge, coplanar, opposite sides",
                Triangle< 3 > { p3( 0, 0, 0 ), p3( 2, 0, 0 ), p3( 1, -1, 0 ) },
                false },
            { "shared edge, coplanar, same side",
                Triangle< 3 > {
                    p3( 0, 0, 0 ), p3( 2, 0, 0 ), p3( 0.5, 0.5, 0 ) },
                true },
            { "coplanar overlap",
                Triangle< 3 > {
                    p3( 0.5, 0.5, 0 ), p3( 3, 0.5, 0 ), p3( 0.5, 3, 0 ) },
                true },
            { "coplanar, inside",
                Triangle< 3 > {
                    p3( 0.2, 0.2, 0 ), p3( 0.6, 0.2, 0 ), p3( 0.2, 0.6, 0 ) },
                true },
            { "coplanar, containing",
                Triangle< 3 > {
                    p3( -1, -1, 0 ), p3( 5, -1, 0 ), p3( -1, 5, 0 ) },
                true },
            { "coplanar, apart",
                Triangle< 3 > { p3( 2, 2, 0 ), p3( 3, 2, 0 ), p3( 2, 3, 0 ) },
                false },
            { "coplanar, touching at an unshared point",
                Triangle< 3 > { p3( 1, 1, 0 ), p3( 3, 1, 0 ), p3( 1, 3, 0 ) },
                true },
            { "vertex resting on the face",
                Triangle< 3 > {
                    p3( 0.5, 0.5, 0 ), p3( 1, 0.5, 1 ), p3( 0.5, 1, 1 ) },
                true },
            { "identical", base, false },
            { "flat",
                Triangle< 3 > {
                    p3( 0.5, 0.5, -1 ), p3( 0.5, 0.5, 0 ), p3( 0.5, 0.5, 1 ) },
                false },
        };
        for ( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            expect_detection( base, test.other, test.intersects );
        }
    }

    // Returns a signed volume of a, b, c and d. It is zero when the four are coplanar, and its
    // sign flips as d crosses the plane through a, b and c.
    double orientation( const Point< 3 >& a, const Point< 3 >& b,
        const Point< 3 >& c, const Point< 3 >& d )
    {
        return Vector< 3 > { a, b }
            .cross( Vector< 3 > { a, c } )
            .dot( Vector< 3 > { a, d } );
    }

    // Reference for triangles in general position: the segment goes from
    // one side of the triangle's plane to the other, through the triangle.
    bool segment_crosses( const Point< 3 >& p, const Point< 3 >& q,
        const Triangle< 3 >& triangle )
    {
        const auto& v = triangle.vertices();
        // A product of zero or more means both endpoints are on the same side or one lies on the
        // plane. Touching is therefore not a crossing, which is why this reference holds only in
        // general position.
        if ( orientation( v[0], v[1], v[2], p )
                * orientation( v[0], v[1], v[2], q )
            >= 0 )
        {
            return false;
        }
        // The line through p and q passes inside the triangle exactly when its orientation with
        // each of the three edges has the same strict sign.
        const auto s0 = orientation( p, q, v[0], v[1] );
        const auto s1 = orientation( p, q, v[1], v[2] );
        const auto s2 = orientation( p, q, v[2], v[0] );
        return ( s0 > 0 && s1 > 0 && s2 > 0 ) || ( s0 < 0 && s1 < 0 && s2 < 0 );
    }

    // Reports whether any edge of edges crosses face. The flag skips the edges 0→1 and 2→0 that
    // start or end at vertex 0, leaving only the edge opposite it.
    bool edge_crosses( const Triangle< 3 >& edges, const Triangle< 3 >& face,
        bool skip_edges_from_vertex0 )
    {
        for ( quarn::local_index_t e = 0; e < 3; e++ )
        {
            const auto next
                = static_cast< quarn::local_index_t >( ( e + 1 ) % 3 );
            if ( skip_edges_from_vertex0 && ( e == 0 || next == 0 ) )
            {
                continue;
            }
            if ( segment_crosses(
                     edges.vertex( e ), edges.vertex( next ), face ) )
            {
                return true;
            }
        }
        return false;
    }

    TEST( TriangleTriangleIntersectionDetection,
        AgreesWithEdgeCrossingsOnRandomCases )
    {
        quarn::RandomPoints random { 43 };
        int intersecting { 0 };
        for ( int test = 0; test < 20000; test++ )
        {
            const Triangle< 3 > t0 { random.point< 3 >( -1, 1 ),
                random.point< 3 >( -1, 1 ), random.point< 3 >( -1, 1 ) };
            // The offset shifts t1 a little so that the two triangles neither always nor never
            // overlap.
            const auto offset = random.point< 3 >( -0.5, 0.5 );
            const Triangle< 3 > t1 { random.point< 3 >( -1, 1 ) + offset,
                random.point< 3 >( -1, 1 ) + offset,
                random.point< 3 >( -1, 1 ) + offset };
            // In general position, two triangles intersect exactly when an edge of one of them
            // crosses the other.
            const auto expected = edge_crosses( t0, t1, false )
                || edge_crosses( t1, t0, false );
            ASSERT_EQ(
                quarn::triangle_triangle_intersection_detection( t0, t1 ),
                expected );
            intersecting += expected ? 1 : 0;
        }
        // The intersecting count must fall between 10% and 90% of the trials, so both outcomes are
        // exercised.
        EXPECT_GT( intersecting, 2000 );
        EXPECT_LT( intersecting, 18000 );
    }

    TEST( TriangleTriangleIntersectionDetection, RandomSharedVertexOrEdge )
    {
        quarn::RandomPoints random { 47 };
        int intersecting { 0 };
        for ( int test = 0; test < 20000; test++ )
        {
            const auto shared = random.point< 3 >( -1, 1 );
            const Triangle< 3 > t0 { shared, random.point< 3 >( -1, 1 ),
                random.point< 3 >( -1, 1 ) };
            const Triangle< 3 > t1 { shared, random.point< 3 >( -1, 1 ),
                random.point< 3 >( -1, 1 ) };
            // In general position the common part beyond the shared vertex
            // ends where an edge opposite to it crosses the other triangle.
            const auto expected
                = edge_crosses( t0, t1, true ) || edge_crosses( t1, t0, true );
            ASSERT_EQ(
                quarn::triangle_triangle_intersection_detection( t0, t1 ),
                expected );
            intersecting += expected ? 1 : 0;

            // hinge shares the edge from shared to t0.vertex(1) and has a random third vertex. In
            // general position such a pair meets only along that edge, so the expected answer is
            // always false.
            const Triangle< 3 > hinge { shared, t0.vertex( 1 ),
                random.point< 3 >( -1, 1 ) };
            ASSERT_FALSE(
                quarn::triangle_triangle_intersection_detection( t0, hinge ) );
        }
        // At least 1000 of the 20000 shared-vertex pairs must intersect, so the true branch is
        // exercised.
        EXPECT_GT( intersecting, 1000 );
    }

    // Unit square in the plane at height z with its corner at (x, y). The vertices go
    // counter-clockwise as seen from +z.
    std::vector< Point< 3 > > square( double x, double y, double z )
    {
        return { p3( x, y, z ), p3( x + 1, y, z ), p3( x + 1, y + 1, z ),
            p3( x, y + 1, z ) };
    }

    TEST( PolygonsIntersectionDetection, QuadrilateralsOfAHexahedralMesh )
    {
        const auto center = square( 0, 0, 0 );
        // Neighbours in a flat layer of facets: they touch only at what they
        // share.
        for ( const auto& [dx, dy] : std::vector< std::array< double, 2 > > {
                  { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 }, { 1, 1 }, { -1, 1 },
                  { 1, -1 }, { -1, -1 } } )
        {
            SCOPED_TRACE( std::to_string( dx ) + " " + std::to_string( dy ) );
            auto neighbour = square( dx, dy, 0 );
            // The axis-aligned neighbours share an edge and the diagonal ones share only a corner.
            // Reversing the neighbour and swapping the arguments must not change the answer.
            EXPECT_FALSE(
                quarn::polygons_intersection_detection( center, neighbour ) );
            std::reverse( neighbour.begin(), neighbour.end() );
            EXPECT_FALSE(
                quarn::polygons_intersection_detection( neighbour, center ) );
        }
        // Facets of one cube meeting at an edge, and the opposite facet.
        const std::vector< Point< 3 > > side { p3( 0, 0, 0 ), p3( 0, 0, 1 ),
            p3( 0, 1, 1 ), p3( 0, 1, 0 ) };
        // side lies in the plane x = 0 and shares only the edge from (0,0,0) to (0,1,0). The
        // square at z = 1 is parallel and apart.
        EXPECT_FALSE( quarn::polygons_intersection_detection( center, side ) );
        EXPECT_FALSE( quarn::polygons_intersection_detection(
            center, square( 0, 0, 1 ) ) );
        // The facet two neighbouring hexahedra share, each listing it from
        // its own corner and turning its own way.
        for ( std::size_t start = 0; start < center.size(); start++ )
        {
            SCOPED_TRACE( start );
            auto same = center;
            // Each shift of the start corner, with and without reversal, lists the same facet.
            // Like identical triangles, it must not count as intersecting.
            std::rotate( same.begin(), same.begin() + start, same.end() );
            EXPECT_FALSE(
                quarn::polygons_intersection_detection( center, same ) );
            std::reverse( same.begin(), same.end() );
            EXPECT_FALSE(
                quarn::polygons_intersection_detection( center, same ) );
        }
        // Three shared corners and a fourth elsewhere: a real overlap.
        auto folded = center;
        // Moving the fourth corner from (1, 1) to (0.8, 0.8) leaves three corners shared but makes
        // the two squares overlap with area.
        folded[2] = p3( 0.8, 0.8, 0 );
        EXPECT_TRUE( quarn::polygons_intersection_detection( center, folded ) );
        // Overlaps of a misplaced hexahedron.
        EXPECT_TRUE( quarn::polygons_intersection_detection(
            center, square( 0.5, 0.25, 0 ) ) );
        // This square stands in the plane x = 0.5 and cuts straight through the center square.
        const std::vector< Point< 3 > > crossing { p3( 0.5, -0.5, -0.5 ),
            p3( 0.5, 1.5, -0.5 ), p3( 0.5, 1.5, 0.5 ), p3( 0.5, -0.5, 0.5 ) };
        EXPECT_TRUE(
            quarn::polygons_intersection_detection( center, crossing ) );
        // This triangle's vertex (0.5, 0.5, 0) rests on the inside of the square, the same
        // situation as "vertex resting on the face".
        const std::vector< Point< 3 > > triangle { p3( 0.5, 0.5, 0 ),
            p3( 1.5, 0.5, 1 ), p3( 0.5, 1.5, 1 ) };
        EXPECT_TRUE(
            quarn::polygons_intersection_detection( center, triangle ) );
        // A list of only two points is expected to report no intersection, even though the segment
        // it spans passes through the square's center.
        EXPECT_FALSE( quarn::polygons_intersection_detection( center,
            std::vector< Point< 3 > > {
                p3( 0.5, 0.5, -1 ), p3( 0.5, 0.5, 1 ) } ) );
    }
} // namespace
