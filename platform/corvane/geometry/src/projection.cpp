/*
 * Projects a point onto the nearest point of a segment, of a solid triangle in 2D or 3D, or of a
 * solid tetrahedron. Triangles are resolved through Voronoi regions built from dot products, and
 * fall back to their three edges when nearly flat. Tetrahedra return the point itself when it is
 * inside, and otherwise the nearest of their four facet projections, so tetrahedron projection
 * rests on triangle projection, which in turn rests on segment projection.
 */
#include <corvane/geometry/projection.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <corvane/geometry/point_point_distance.hpp>
#include <corvane/geometry/vector.hpp>

namespace quarn
{
    namespace
    {
        // A triangle whose sine of the angle at vertex 0 is below 1e-7 is
        // handled as its edges: past this, the face formula divides noise by
        // noise, and the edges are within the triangle's width anyway.
        constexpr double FLAT_TRIANGLE_SINE2 = 1e-14;

        // |det| of the edge vectors below this times the cube of the longest
        // edge makes a tetrahedron flat: its inside test would be noise.
        constexpr double FLAT_TETRAHEDRON_VOLUME = 1e-12;

        // Nearest of the three edge projections; the strict comparison keeps the earlier edge on
        // ties.
        template < index_t dimension >
        Point< dimension > closest_on_edges( const Point< dimension >& point,
            const Triangle< dimension >& triangle )
        {
            Point< dimension > best;
            double best_distance2 { std::numeric_limits< double >::max() };
            for ( local_index_t edge = 0; edge < 3; edge++ )
            {
                const auto candidate = point_segment_projection( point,
                    Segment< dimension > { triangle.vertex( edge ),
                        triangle.vertex( ( edge + 1 ) % 3 ) } );
                const auto distance2
                    = point_point_distance_squared( point, candidate );
                if ( distance2 < best_distance2 )
                {
                    best_distance2 = distance2;
                    best = candidate;
                }
            }
            return best;
        }

        // Length of the longest of the six edges, used to scale the flatness threshold so that it
        // does not depend on units.
        double longest_edge( const Tetrahedron& tetrahedron )
        {
            double result2 { 0 };
            for ( local_index_t v0 = 0; v0 < 4; v0++ )
            {
                for ( local_index_t v1 = v0 + 1; v1 < 4; v1++ )
                {
                    result2 = std::max( result2,
                        point_point_distance_squared( tetrahedron.vertex( v0 ),
                            tetrahedron.vertex( v1 ) ) );
                }
            }
            return std::sqrt( result2 );
        }

        // Triple product of the edges from p0: six times the signed volume, with a sign set by
        // vertex order.
        double orientation( const Point< 3 >& p0, const Point< 3 >& p1,
            const Point< 3 >& p2, const Point< 3 >& p3 )
        {
            const Vector< 3 > e1 { p0, p1 };
            const Vector< 3 > e2 { p0, p2 };
            const Vector< 3 > e3 { p0, p3 };
            return e1.dot( e2.cross( e3 ) );
        }

        // Inside or on the boundary of a tetrahedron that is not flat.
        bool is_inside( const Point< 3 >& point, const Tetrahedron& tetrahedron,
            double volume )
        {
            const auto& v = tetrahedron.vertices();
            const std::array< double, 4 > volumes { orientation( point, v[1],
                                                        v[2], v[3] ),
                orientation( v[0], point, v[2], v[3] ),
                orientation( v[0], v[1], point, v[3] ),
                orientation( v[0], v[1], v[2], point ) };
            // Each sub-volume replaces one vertex by the point; they all share the full volume's
            // sign, or are zero on a face, exactly when the point is inside or on the boundary.
            return std::all_of( volumes.begin(), volumes.end(),
                [volume]( double part ) { return part * volume >= 0; } );
        }
    } // namespace

    template < index_t dimension >
    Point< dimension > point_segment_projection(
        const Point< dimension >& point, const Segment< dimension >& segment )
    {
        const auto direction = segment.direction();
        const auto length2 = direction.length2();
        // A zero-length segment is a single point.
        if ( length2 == 0 )
        {
            return segment.vertex( 0 );
        }
        // Parameter of the orthogonal foot along the segment. Example: segment (0,0)-(2,0) and
        // point (1,5) give 2/4 = 0.5, so the result is (1,0); point (3,1) gives 6/4 = 1.5, clamped
        // to vertex 1.
        const auto ratio
            = Vector< dimension > { segment.vertex( 0 ), point }.dot(
                  direction )
            / length2;
        if ( ratio <= 0 )
        {
            return segment.vertex( 0 );
        }
        if ( ratio >= 1 )
        {
            return segment.vertex( 1 );
        }
        return segment.vertex( 0 ) + direction * ratio;
    }

    // Voronoi regions of the vertices, then edges, then the face, each
    // decided from dot products so that the same code serves 2D and 3D.
    template < index_t dimension >
    Point< dimension > point_triangle_projection(
        const Point< dimension >& point, const Triangle< dimension >& triangle )
    {
        const auto& a = triangle.vertex( 0 );
        const auto& b = triangle.vertex( 1 );
        const auto& c = triangle.vertex( 2 );
        const Vector< dimension > ab { a, b };
        const Vector< dimension > ac { a, c };
        const auto ab2 = ab.length2();
        const auto ac2 = ac.length2();
        const auto ab_ac = ab.dot( ac );
        // The left side equals |ab|²|ac|² times the squared sine of the angle at a.
        if ( ab2 * ac2 - ab_ac * ab_ac <= FLAT_TRIANGLE_SINE2 * ab2 * ac2 )
        {
            return closest_on_edges( point, triangle );
        }

        const Vector< dimension > ap { a, point };
        const auto d1 = ab.dot( ap );
        const auto d2 = ac.dot( ap );
        // Both dot products are non-positive: the point lies behind a along both edges, in a's
        // region.
        if ( d1 <= 0 && d2 <= 0 )
        {
            return a;
        }
        const Vector< dimension > bp { b, point };
        const auto d3 = ab.dot( bp );
        const auto d4 = ac.dot( bp );
        if ( d3 >= 0 && d4 <= d3 )
        {
            return b;
        }
        // vc, vb and va are unnormalized barycentric weights of c, b and a for the point's foot in
        // the triangle's plane; a non-positive weight puts the point beyond the edge opposite that
        // vertex.
        const auto vc = d1 * d4 - d3 * d2;
        if ( vc <= 0 && d1 >= 0 && d3 <= 0 )
        {
            return a + ab * ( d1 / ( d1 - d3 ) );
        }
        const Vector< dimension > cp { c, point };
        const auto d5 = ab.dot( cp );
        const auto d6 = ac.dot( cp );
        if ( d6 >= 0 && d5 <= d6 )
        {
            return c;
        }
        const auto vb = d5 * d2 - d1 * d6;
        if ( vb <= 0 && d2 >= 0 && d6 <= 0 )
        {
            return a + ac * ( d2 / ( d2 - d6 ) );
        }
        const auto va = d3 * d6 - d5 * d4;
        // Region of edge bc, the one not through a; ratio runs from b toward c.
        if ( va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0 )
        {
            const auto ratio = ( d4 - d3 ) / ( ( d4 - d3 ) + ( d5 - d6 ) );
            return b + Vector< dimension > { b, c } * ratio;
        }
        // Inside the face. Example: a (0,0), b (1,0), c (0,1) and point (0.25,0.25) give vb = vc =
        // 0.25 and va = 0.5, so total is 1 and the point comes back unchanged.
        const auto total = va + vb + vc;
        return a + ab * ( vb / total ) + ac * ( vc / total );
    }

    Point< 3 > point_tetrahedron_projection(
        const Point< 3 >& point, const Tetrahedron& tetrahedron )
    {
        const auto& v = tetrahedron.vertices();
        const auto length = longest_edge( tetrahedron );
        // All four vertices coincide.
        if ( length == 0 )
        {
            return v[0];
        }
        const auto volume = orientation( v[0], v[1], v[2], v[3] );
        // The threshold scales with the cube of the longest edge, matching the units of the
        // volume; a flat tetrahedron skips the inside test and goes straight to its facets.
        if ( std::fabs( volume )
                > FLAT_TETRAHEDRON_VOLUME * length * length * length
            && is_inside( point, tetrahedron, volume ) )
        {
            return point;
        }
        // Each facet omits one vertex; a point outside projects onto the boundary, so the nearest
        // facet projection is the answer.
        const std::array< Triangle< 3 >, 4 > facets { Triangle< 3 > {
                                                          v[1], v[2], v[3] },
            Triangle< 3 > { v[0], v[3], v[2] },
            Triangle< 3 > { v[0], v[1], v[3] },
            Triangle< 3 > { v[0], v[2], v[1] } };
        Point< 3 > best;
        double best_distance2 { std::numeric_limits< double >::max() };
        for ( const auto& facet : facets )
        {
            const auto candidate = point_triangle_projection( point, facet );
            const auto distance2
                = point_point_distance_squared( point, candidate );
            if ( distance2 < best_distance2 )
            {
                best_distance2 = distance2;
                best = candidate;
            }
        }
        return best;
    }

    // Segment and triangle projection are compiled for 2 and 3 dimensions; tetrahedron projection
    // is 3D only.
    template Point< 2 > point_segment_projection(
        const Point< 2 >&, const Segment< 2 >& );
    template Point< 3 > point_segment_projection(
        const Point< 3 >&, const Segment< 3 >& );
    template Point< 2 > point_triangle_projection(
        const Point< 2 >&, const Triangle< 2 >& );
    template Point< 3 > point_triangle_projection(
        const Point< 3 >&, const Triangle< 3 >& );
} // namespace quarn
