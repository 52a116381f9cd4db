/*
 * Tests the projection of a point onto segments, triangles and tetrahedra, together with the
 * matching distance functions, in 3D and, for triangles, also in 2D. Hand-picked cases visit each
 * vertex, edge and facet region, plus degenerate shapes: zero length, collinear, coplanar and all
 * vertices equal. Each distance is checked against the distance to the expected projection. Random
 * cases have no known answer, so they check the projection inequality through
 * expect_obtuse_to_every_vertex and, separately, that the result lies inside the shape.
 */
#include <corvane/geometry/barycentric_coordinates.hpp>
#include <corvane/geometry/distance.hpp>
#include <corvane/geometry/projection.hpp>

#include "geometry_printers.hpp"
#include "random_points.hpp"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
    using quarn::Point;
    using quarn::Segment;
    using quarn::Tetrahedron;
    using quarn::Triangle;
    using quarn::Vector;

    Point< 3 > p3( double x, double y, double z )
    {
        return Point< 3 > { { x, y, z } };
    }

    void expect_near_point(
        const Point< 3 >& actual, const Point< 3 >& expected, double tolerance )
    {
        // Compares within a tolerance, since projections computed through planes are not exact,
        // and prints both points on failure.
        EXPECT_LE( quarn::point_point_distance( actual, expected ), tolerance )
            << "actual (" << actual.string() << ") expected ("
            << expected.string() << ")";
    }

    // q is the projection of p on a convex hull of `vertices` exactly when
    // q lies in the hull and (p - q) . (v - q) <= 0 for every vertex v.
    template < quarn::index_t dimension, std::size_t nb_vertices >
    void expect_obtuse_to_every_vertex( const Point< dimension >& point,
        const Point< dimension >& projection,
        const std::array< Point< dimension >, nb_vertices >& vertices )
    {
        // Both vectors are built with the projection first, so the sign of their dot product does
        // not depend on the direction convention of Vector's two-point constructor.
        const Vector< dimension > away { projection, point };
        for ( const auto& vertex : vertices )
        {
            // 1e-9 absorbs rounding. This checks only the inequality, so callers test membership
            // in the shape on their own.
            EXPECT_LE(
                away.dot( Vector< dimension > { projection, vertex } ), 1e-9 )
                << "point (" << point.string() << ") projection ("
                << projection.string() << ")";
        }
    }

    struct ProjectionCase
    {
        std::string name;
        Point< 3 > point;
        Point< 3 > expected;
    };

    TEST( PointSegmentProjection, ClampsToTheSegment )
    {
        // Segment of length 4 on the x axis: a projection keeps the x coordinate clamped to [0, 4]
        // and drops y and z, so (1, 2, 2) goes to (1, 0, 0) at distance sqrt(8).
        const Segment< 3 > segment { p3( 0, 0, 0 ), p3( 4, 0, 0 ) };
        const std::vector< ProjectionCase > cases {
            { "before vertex 0", p3( -2, 1, 0 ), p3( 0, 0, 0 ) },
            { "past vertex 1", p3( 7, 0, -3 ), p3( 4, 0, 0 ) },
            { "beside the middle", p3( 1, 2, 2 ), p3( 1, 0, 0 ) },
            { "on the segment", p3( 3, 0, 0 ), p3( 3, 0, 0 ) },
            { "on vertex 1", p3( 4, 0, 0 ), p3( 4, 0, 0 ) },
        };
        for ( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            const auto projection
                = quarn::point_segment_projection( test.point, segment );
            // Integer inputs keep the results exact, so equality is checked without tolerance.
            EXPECT_EQ( projection, test.expected );
            EXPECT_DOUBLE_EQ(
                quarn::point_segment_distance( test.point, segment ),
                quarn::point_point_distance( test.point, test.expected ) );
        }
    }

    TEST( PointSegmentProjection, EndsComeBackExactlyAndZeroLengthIsAPoint )
    {
        // 0.1 + (0.7 - 0.1) is not 0.7 in floating point: a clamped end
        // must be the vertex itself, not recomputed from the direction.
        const Segment< 3 > segment { p3( 0.1, 0.2, 0.3 ), p3( 0.7, 0.9, 1.3 ) };
        // The far point clamps to the end and must equal vertex 1 bit for bit.
        EXPECT_EQ( quarn::point_segment_projection( p3( 5, 5, 5 ), segment ),
            segment.vertex( 1 ) );
        const Segment< 3 > collapsed { p3( 1, 1, 1 ), p3( 1, 1, 1 ) };
        // A zero-length segment projects everything onto its single point, here at distance 1.
        EXPECT_EQ( quarn::point_segment_projection( p3( 2, 1, 1 ), collapsed ),
            p3( 1, 1, 1 ) );
        EXPECT_DOUBLE_EQ(
            quarn::point_segment_distance( p3( 2, 1, 1 ), collapsed ), 1. );
    }

    TEST( PointTriangleProjection, EveryVoronoiRegion )
    {
        // Right triangle in the z = 0 plane with legs of 2, where points above or below project
        // straight down. (2, 2, 0) lands on the midpoint (1, 1) of the edge x + y = 2, and (-3, 1,
        // 0) lands on (0, 1) of the edge x = 0.
        const Triangle< 3 > triangle { p3( 0, 0, 0 ), p3( 2, 0, 0 ),
            p3( 0, 2, 0 ) };
        const std::vector< ProjectionCase > cases {
            { "above the face", p3( 0.5, 0.5, 3 ), p3( 0.5, 0.5, 0 ) },
            { "below the face", p3( 1, 0.5, -2 ), p3( 1, 0.5, 0 ) },
            { "vertex 0 region", p3( -1, -1, 1 ), p3( 0, 0, 0 ) },
            { "vertex 1 region", p3( 3, -1, 0 ), p3( 2, 0, 0 ) },
            { "vertex 2 region", p3( -1, 3, 2 ), p3( 0, 2, 0 ) },
            { "edge 01 region", p3( 1, -1, 1 ), p3( 1, 0, 0 ) },
            { "edge 02 region", p3( -3, 1, 0 ), p3( 0, 1, 0 ) },
            { "edge 12 region", p3( 2, 2, 0 ), p3( 1, 1, 0 ) },
            { "on edge 12", p3( 1.5, 0.5, 0 ), p3( 1.5, 0.5, 0 ) },
            { "on vertex 2", p3( 0, 2, 0 ), p3( 0, 2, 0 ) },
            { "inside", p3( 0.25, 0.5, 0 ), p3( 0.25, 0.5, 0 ) },
        };
        for ( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            expect_near_point(
                quarn::point_triangle_projection( test.point, triangle ),
                test.expected, 1e-14 );
            // The distance must match the distance to the expected projection within the same
            // 1e-14.
            EXPECT_NEAR( quarn::point_triangle_distance( test.point, triangle ),
                quarn::point_point_distance( test.point, test.expected ),
                1e-14 );
        }
    }

    TEST( PointTriangleProjection, FlatTrianglesActAsTheirEdges )
    {
        // All three triangles span [0, 3] on the x axis, with their vertices in different orders
        // or repeated. Each must therefore behave as that segment, whichever vertex is in the
        // middle.
        const std::vector< std::pair< std::string, Triangle< 3 > > > flats {
            { "collinear",
                Triangle< 3 > { p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 3, 0, 0 ) } },
            { "repeated vertex",
                Triangle< 3 > { p3( 0, 0, 0 ), p3( 3, 0, 0 ), p3( 3, 0, 0 ) } },
            { "middle vertex last",
                Triangle< 3 > { p3( 3, 0, 0 ), p3( 0, 0, 0 ), p3( 1, 0, 0 ) } },
        };
        for ( const auto& [name, triangle] : flats )
        {
            SCOPED_TRACE( name );
            // (2, 1, 0) projects inside the span, and (5, 0, 1) clamps to its far end at 3.
            expect_near_point(
                quarn::point_triangle_projection( p3( 2, 1, 0 ), triangle ),
                p3( 2, 0, 0 ), 1e-14 );
            expect_near_point(
                quarn::point_triangle_projection( p3( 5, 0, 1 ), triangle ),
                p3( 3, 0, 0 ), 1e-14 );
        }
        // Three equal vertices give the vertex itself, exactly.
        const Triangle< 3 > point_like { p3( 1, 1, 1 ), p3( 1, 1, 1 ),
            p3( 1, 1, 1 ) };
        EXPECT_EQ(
            quarn::point_triangle_projection( p3( 0, 0, 0 ), point_like ),
            p3( 1, 1, 1 ) );
    }

    TEST( PointTriangleProjection, RandomCasesSatisfyTheProjectionInequality )
    {
        quarn::RandomPoints random { 7 };
        for ( int test = 0; test < 2000; test++ )
        {
            // Random vertices in [-1, 1]^3 and query points in the larger box [-2, 2]^3 mix inside
            // and outside regions.
            const Triangle< 3 > triangle { random.point< 3 >( -1, 1 ),
                random.point< 3 >( -1, 1 ), random.point< 3 >( -1, 1 ) };
            const auto point = random.point< 3 >( -2, 2 );
            const auto projection
                = quarn::point_triangle_projection( point, triangle );
            expect_obtuse_to_every_vertex(
                point, projection, triangle.vertices() );
            // In the triangle: in its plane, and on the inner side of each
            // edge.
            const Vector< 3 > normal
                = Vector< 3 > { triangle.vertex( 0 ), triangle.vertex( 1 ) }
                      .cross( Vector< 3 > {
                          triangle.vertex( 0 ), triangle.vertex( 2 ) } );
            // The normal comes from the triangle's own vertex order; a dot product of 0 with it
            // puts the projection in the triangle's plane.
            EXPECT_NEAR(
                normal.dot( Vector< 3 > { triangle.vertex( 0 ), projection } ),
                0, 1e-12 );
            for ( quarn::local_index_t edge = 0; edge < 3; edge++ )
            {
                const auto& a = triangle.vertex( edge );
                const auto& b = triangle.vertex( ( edge + 1 ) % 3 );
                const Vector< 3 > edge_vector { a, b };
                const Vector< 3 > to_projection { a, projection };
                // Crossing each edge with the vector to the projection and dotting with that same
                // normal gives a non-negative value on the inner side for either winding, since
                // the normal follows the same vertex order.
                EXPECT_GE(
                    edge_vector.cross( to_projection ).dot( normal ), -1e-12 );
            }
        }
    }

    // 2D has no cross product, so the random cases check only the inequality. Two fixed cases
    // cover an inside point kept in place and a point 3 left of the edge x = 0.
    TEST( PointTriangleProjection, WorksInTheDimensionTwo )
    {
        quarn::RandomPoints random { 11 };
        for ( int test = 0; test < 500; test++ )
        {
            const Triangle< 2 > triangle { random.point< 2 >( -1, 1 ),
                random.point< 2 >( -1, 1 ), random.point< 2 >( -1, 1 ) };
            const auto point = random.point< 2 >( -2, 2 );
            const auto projection
                = quarn::point_triangle_projection( point, triangle );
            expect_obtuse_to_every_vertex(
                point, projection, triangle.vertices() );
        }
        const Triangle< 2 > triangle { Point< 2 > { { 0, 0 } },
            Point< 2 > { { 1, 0 } }, Point< 2 > { { 0, 1 } } };
        EXPECT_LE( quarn::point_point_distance(
                       quarn::point_triangle_projection(
                           Point< 2 > { { 0.2, 0.3 } }, triangle ),
                       Point< 2 > { { 0.2, 0.3 } } ),
            1e-15 );
        // (-3, 0.5) is nearest to (0, 0.5) on the edge x = 0, at distance 3.
        EXPECT_DOUBLE_EQ( quarn::point_triangle_distance(
                              Point< 2 > { { -3, 0.5 } }, triangle ),
            3. );
    }

    Tetrahedron unit_tetrahedron()
    {
        return Tetrahedron { p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 0, 1, 0 ),
            p3( 0, 0, 1 ) };
    }

    TEST( PointTetrahedronProjection, InsideAndBoundaryPointsAreAtZero )
    {
        const auto tetrahedron = unit_tetrahedron();
        // Swapping the first two vertices reverses the orientation, and the projection must not
        // depend on it.
        const Tetrahedron inverted { tetrahedron.vertex( 1 ),
            tetrahedron.vertex( 0 ), tetrahedron.vertex( 2 ),
            tetrahedron.vertex( 3 ) };
        // Interior points, points on facet z = 0, on an edge, on vertex 3 and on the slanted facet
        // (0.25 + 0.25 + 0.5 = 1), and the barycenter, must all come back unchanged.
        const std::vector< Point< 3 > > points { p3( 0.1, 0.2, 0.3 ),
            p3( 0.2, 0.2, 0 ), p3( 0.5, 0.5, 0 ), p3( 0, 0, 1 ),
            p3( 0.25, 0.25, 0.5 ), tetrahedron.barycenter() };
        for ( const auto& point : points )
        {
            SCOPED_TRACE( point.string() );
            for ( const auto& solid : { tetrahedron, inverted } )
            {
                // Points inside or on the boundary are compared exactly, so they must be returned
                // as given rather than recomputed.
                EXPECT_EQ( quarn::point_tetrahedron_projection( point, solid ),
                    point );
                EXPECT_EQ(
                    quarn::point_tetrahedron_distance( point, solid ), 0. );
            }
        }
    }

    TEST( PointTetrahedronProjection, OutsidePointsGoToTheNearestFeature )
    {
        const auto tetrahedron = unit_tetrahedron();
        // (1, 1, 1) drops onto the plane x + y + z = 1 at (1/3, 1/3, 1/3), 2 / sqrt(3) away. The
        // other cases land on the lower facet, the x-axis edge, vertex 0 and vertex 3.
        const std::vector< ProjectionCase > cases {
            { "beyond the slanted facet", p3( 1, 1, 1 ),
                p3( 1. / 3, 1. / 3, 1. / 3 ) },
            { "under facet z = 0", p3( 0.2, 0.3, -2 ), p3( 0.2, 0.3, 0 ) },
            { "near the edge on the x axis", p3( 0.5, -1, -1 ),
                p3( 0.5, 0, 0 ) },
            { "near vertex 0", p3( -1, -2, -3 ), p3( 0, 0, 0 ) },
            { "past vertex 3", p3( 0, 0, 4 ), p3( 0, 0, 1 ) },
        };
        for ( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            expect_near_point(
                quarn::point_tetrahedron_projection( test.point, tetrahedron ),
                test.expected, 1e-14 );
            EXPECT_NEAR(
                quarn::point_tetrahedron_distance( test.point, tetrahedron ),
                quarn::point_point_distance( test.point, test.expected ),
                1e-14 );
        }
    }

    TEST( PointTetrahedronProjection, FlatTetrahedraAreTheUnionOfTheirFacets )
    {
        // Four coplanar points in z = 0 spanning the square [0, 2]^2, and four
        // collinear points on the x axis.
        const Tetrahedron square { p3( 0, 0, 0 ), p3( 2, 0, 0 ), p3( 2, 2, 0 ),
            p3( 0, 2, 0 ) };
        // The four vertices are coplanar and their facets together cover the square, so a point on
        // it is at distance 0 and a point 2 above it is at distance 2.
        EXPECT_NEAR(
            quarn::point_tetrahedron_distance( p3( 1.5, 0.5, 0 ), square ), 0,
            1e-15 );
        EXPECT_NEAR(
            quarn::point_tetrahedron_distance( p3( 0.5, 1.5, 2 ), square ), 2,
            1e-15 );
        // (3, 1, 1) lies past the edge x = 2 and above the plane, so it reaches (2, 1, 0).
        expect_near_point(
            quarn::point_tetrahedron_projection( p3( 3, 1, 1 ), square ),
            p3( 2, 1, 0 ), 1e-15 );
        // Collinear vertices listed out of order still cover [0, 3], and (2.5, 4, 0) projects to
        // its foot on the axis.
        const Tetrahedron line { p3( 0, 0, 0 ), p3( 1, 0, 0 ), p3( 3, 0, 0 ),
            p3( 2, 0, 0 ) };
        expect_near_point(
            quarn::point_tetrahedron_projection( p3( 2.5, 4, 0 ), line ),
            p3( 2.5, 0, 0 ), 1e-15 );
        // Four equal vertices return that point exactly.
        const Tetrahedron point { p3( 1, 2, 3 ), p3( 1, 2, 3 ), p3( 1, 2, 3 ),
            p3( 1, 2, 3 ) };
        EXPECT_EQ( quarn::point_tetrahedron_projection( p3( 0, 0, 0 ), point ),
            p3( 1, 2, 3 ) );
    }

    TEST(
        PointTetrahedronProjection, RandomCasesSatisfyTheProjectionInequality )
    {
        quarn::RandomPoints random { 3 };
        int inside { 0 };
        for ( int test = 0; test < 2000; test++ )
        {
            const Tetrahedron tetrahedron { random.point< 3 >( -1, 1 ),
                random.point< 3 >( -1, 1 ), random.point< 3 >( -1, 1 ),
                random.point< 3 >( -1, 1 ) };
            // Every other point is drawn inside, by random weights.
            auto point = random.point< 3 >( -1.5, 1.5 );
            // Vertex 0 has weight 1 and the others get weights from [0, 1]; dividing by their sum
            // makes the point a convex combination inside the tetrahedron. Weights 0.5, 0.5 and 0
            // give a total of 2 and coefficients 0.5, 0.25, 0.25 and 0.
            if ( test % 2 == 0 )
            {
                const auto w = random.point< 3 >( 0, 1 );
                const auto total
                    = 1 + w.value( 0 ) + w.value( 1 ) + w.value( 2 );
                point = ( tetrahedron.vertex( 0 )
                            + tetrahedron.vertex( 1 ) * w.value( 0 )
                            + tetrahedron.vertex( 2 ) * w.value( 1 )
                            + tetrahedron.vertex( 3 ) * w.value( 2 ) )
                    / total;
            }
            const auto projection
                = quarn::point_tetrahedron_projection( point, tetrahedron );
            expect_obtuse_to_every_vertex(
                point, projection, tetrahedron.vertices() );
            // Non-negative barycentric weights of the projection, within 1e-9, confirm that it
            // lies in the tetrahedron, which the inequality alone does not show.
            const auto weights
                = quarn::safe_tetrahedron_barycentric_coordinates(
                    projection, tetrahedron );
            for ( const auto weight : weights )
            {
                EXPECT_GE( weight, -1e-9 );
            }
            // Only exact equality counts, so inside points must be returned untouched. About 1000
            // points are drawn inside, and some of the other draws may also fall in their
            // tetrahedron, hence the bounds below.
            inside += projection == point ? 1 : 0;
        }
        // Both branches were exercised.
        EXPECT_GT( inside, 900 );
        EXPECT_LT( inside, 1500 );
    }
} // namespace
