/*
 * Detects whether two triangles in space, or two polygons split into fans, meet in more than the
 * vertices they share. For each triangle pair, exactly equal vertices are matched first. Each
 * triangle's vertices are then classified against the other's plane, with a tolerance scaled by
 * the longest edge. If either triangle lies strictly on one side there is no contact. If either
 * lies in the plane, the test moves to 2D orientation predicates in a projected plane. Otherwise
 * the pieces the triangles cut on the planes' common line are compared. Flat triangles and contact
 * only at a shared vertex or shared edge report no intersection.
 */
#include <corvane/geometry/intersection_detection.hpp>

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
        // Plane-distance tolerance, multiplied by the longest edge of the pair.
        constexpr double COPLANAR_DISTANCE = 1e-10;
        // Flatness threshold on |normal|, twice the area, relative to the squared longest edge, so
        // the test does not depend on scale.
        constexpr double FLAT_TRIANGLE_AREA = 1e-12;

        using Corners = std::array< Point< 3 >, 3 >;

        // For each vertex of one triangle, the vertex of the other with the
        // same coordinates, or NO_LID.
        struct SharedVertices
        {
            std::array< local_index_t, 3 > in_other0 { NO_LID, NO_LID, NO_LID };
            std::array< local_index_t, 3 > in_other1 { NO_LID, NO_LID, NO_LID };
            local_index_t count { 0 };
        };

        // Exact coordinate equality only. The in_other1 check together with the break keeps the
        // matching one-to-one, so two equal vertices in t0 cannot claim the same vertex of t1.
        SharedVertices shared_vertices( const Corners& t0, const Corners& t1 )
        {
            SharedVertices shared;
            for ( local_index_t i = 0; i < 3; i++ )
            {
                for ( local_index_t j = 0; j < 3; j++ )
                {
                    if ( t0[i] == t1[j] && shared.in_other1[j] == NO_LID )
                    {
                        shared.in_other0[i] = j;
                        shared.in_other1[j] = i;
                        shared.count++;
                        break;
                    }
                }
            }
            return shared;
        }

        double longest_edge2( const Corners& t )
        {
            return std::max( { point_point_distance_squared( t[0], t[1] ),
                point_point_distance_squared( t[1], t[2] ),
                point_point_distance_squared( t[2], t[0] ) } );
        }

        Vector< 3 > normal( const Corners& t )
        {
            return Vector< 3 > { t[0], t[1] }.cross(
                Vector< 3 > { t[0], t[2] } );
        }

        int sign( double value )
        {
            // Returns -1, 0 or 1; both zero and NaN give 0.
            return ( value > 0 ) - ( value < 0 );
        }

        // Where one triangle stands with respect to the other's plane.
        struct Side
        {
            std::array< double, 3 > distances {};
            std::array< int, 3 > signs {};

            // Any zero sign, from a shared vertex or one within tolerance, keeps the pair in play.
            [[nodiscard]] bool strictly_on_one_side() const
            {
                return ( signs[0] > 0 && signs[1] > 0 && signs[2] > 0 )
                    || ( signs[0] < 0 && signs[1] < 0 && signs[2] < 0 );
            }

            [[nodiscard]] bool in_plane() const
            {
                // Shared vertices have sign 0, so a triangle sharing two vertices counts as in the
                // plane when its third vertex is within tolerance.
                return signs[0] == 0 && signs[1] == 0 && signs[2] == 0;
            }
        };

        // Shared vertices lie in both planes by definition: they get 0
        // rather than a rounded distance.
        Side side( const Corners& t,
            const std::array< local_index_t, 3 >& shared,
            const Point< 3 >& origin, const Vector< 3 >& unit_normal,
            double tolerance )
        {
            Side result;
            for ( local_index_t i = 0; i < 3; i++ )
            {
                if ( shared[i] != NO_LID )
                {
                    continue;
                }
                // unit_normal is normalized by the caller, so this signed distance is a length
                // comparable with tolerance.
                const auto distance
                    = Vector< 3 > { origin, t[i] }.dot( unit_normal );
                result.distances[i] = distance;
                result.signs[i]
                    = std::fabs( distance ) <= tolerance ? 0 : sign( distance );
            }
            return result;
        }

        Point< 3 > plane_crossing( const Point< 3 >& a, const Point< 3 >& b,
            double distance_a, double distance_b )
        {
            // Point where the linearly interpolated distance vanishes. For distances 2 and -1 the
            // factor is 2/3, two thirds of the way from a to b. Callers pass only ends of strictly
            // opposite signs, so the divisor is not zero.
            return a + ( b - a ) * ( distance_a / ( distance_a - distance_b ) );
        }

        // The segment where a straddling triangle meets the other plane,
        // as an interval of positions along `direction`.
        std::array< double, 2 > interval_on_line(
            const Corners& t, const Side& side, const Vector< 3 >& direction )
        {
            // Starts inverted, low above high, so an interval that receives no point stays empty.
            std::array< double, 2 > interval {
                std::numeric_limits< double >::infinity(),
                -std::numeric_limits< double >::infinity()
            };
            const auto extend = [&]( const Point< 3 >& point )
            {
                // Positions are measured from the global origin; only the two triangles' intervals
                // are compared, and both use the same direction.
                const auto position = direction.dot( Vector< 3 > { point } );
                interval[0] = std::min( interval[0], position );
                interval[1] = std::max( interval[1], position );
            };
            for ( local_index_t i = 0; i < 3; i++ )
            {
                const auto j = static_cast< local_index_t >( ( i + 1 ) % 3 );
                // A vertex within tolerance joins the interval itself. An edge adds its crossing
                // only when its ends have strictly opposite signs, so an edge ending at a
                // zero-sign vertex adds nothing twice.
                if ( side.signs[i] == 0 )
                {
                    extend( t[i] );
                }
                if ( side.signs[i] * side.signs[j] < 0 )
                {
                    extend( plane_crossing(
                        t[i], t[j], side.distances[i], side.distances[j] ) );
                }
            }
            return interval;
        }

        // With one shared vertex V, each triangle meets the other plane in
        // a segment from V along the planes' common line: +1 or -1 for the
        // way it goes along `direction`, 0 when it is V alone.
        int reach_from_shared( const Corners& t, local_index_t shared,
            const Side& side, const Vector< 3 >& direction )
        {
            const auto a = static_cast< local_index_t >( ( shared + 1 ) % 3 );
            const auto b = static_cast< local_index_t >( ( shared + 2 ) % 3 );
            // Both free vertices lie strictly on the same side, so the triangle touches the other
            // plane only at V.
            if ( side.signs[a] * side.signs[b] > 0 )
            {
                return 0;
            }
            Point< 3 > end;
            if ( side.signs[a] == 0 )
            {
                end = t[a];
            }
            else if ( side.signs[b] == 0 )
            {
                end = t[b];
            }
            else
            {
                end = plane_crossing(
                    t[a], t[b], side.distances[a], side.distances[b] );
            }
            // Sign of the step from V to the far end along the common line.
            return sign( direction.dot( Vector< 3 > { t[shared], end } ) );
        }

        bool non_coplanar_intersection( const Corners& t0, const Corners& t1,
            const SharedVertices& shared, const Side& side0, const Side& side1,
            const Vector< 3 >& direction )
        {
            if ( shared.count == 2 )
            {
                // The planes meet along the shared edge, and each triangle
                // meets that line in the edge only.
                return false;
            }
            // Both segments start at V on the same line, so they overlap beyond V exactly when
            // both leave it the same way. Reaches of +1 and -1 point away from each other and meet
            // only at V.
            if ( shared.count == 1 )
            {
                local_index_t v0 = 0;
                // The loop ends because exactly one vertex of t0 is shared.
                while ( shared.in_other0[v0] == NO_LID )
                {
                    v0++;
                }
                const auto reach0
                    = reach_from_shared( t0, v0, side0, direction );
                const auto reach1 = reach_from_shared(
                    t1, shared.in_other0[v0], side1, direction );
                return reach0 != 0 && reach0 == reach1;
            }
            const auto interval0 = interval_on_line( t0, side0, direction );
            const auto interval1 = interval_on_line( t1, side1, direction );
            // Closed intervals, so touching ends count as an intersection. An empty interval, low
            // above high, never overlaps.
            return std::max( interval0[0], interval1[0] )
                <= std::min( interval0[1], interval1[1] );
        }

        // ---- Coplanar triangles, in the coordinate plane that drops the
        // normal's largest component.

        struct Point2
        {
            double u;
            double v;
        };

        double cross( const Point2& a, const Point2& b )
        {
            return a.u * b.v - a.v * b.u;
        }

        Point2 minus( const Point2& a, const Point2& b )
        {
            return { a.u - b.u, a.v - b.v };
        }

        // Twice the signed area of abc: positive when c lies to the left of a to b.
        double orientation( const Point2& a, const Point2& b, const Point2& c )
        {
            return cross( minus( b, a ), minus( c, a ) );
        }

        // Only a bounding-range check, valid because callers use it when the point is already
        // collinear with a and b.
        bool on_segment( const Point2& a, const Point2& b, const Point2& point )
        {
            return std::min( a.u, b.u ) <= point.u
                && point.u <= std::max( a.u, b.u )
                && std::min( a.v, b.v ) <= point.v
                && point.v <= std::max( a.v, b.v );
        }

        // A proper crossing needs each segment's ends strictly on both sides of the other.
        // Otherwise the collinear endpoint cases catch touching and collinear overlap.
        bool segments_meet(
            const Point2& a, const Point2& b, const Point2& c, const Point2& d )
        {
            const auto o1 = sign( orientation( a, b, c ) );
            const auto o2 = sign( orientation( a, b, d ) );
            const auto o3 = sign( orientation( c, d, a ) );
            const auto o4 = sign( orientation( c, d, b ) );
            if ( o1 * o2 < 0 && o3 * o4 < 0 )
            {
                return true;
            }
            return ( o1 == 0 && on_segment( a, b, c ) )
                || ( o2 == 0 && on_segment( a, b, d ) )
                || ( o3 == 0 && on_segment( c, d, a ) )
                || ( o4 == 0 && on_segment( c, d, b ) );
        }

        // Accepts either winding: the point is inside or on the boundary when all three
        // orientations agree in sign, zeros allowed.
        bool inside_or_on(
            const std::array< Point2, 3 >& t, const Point2& point )
        {
            const auto o0 = sign( orientation( t[0], t[1], point ) );
            const auto o1 = sign( orientation( t[1], t[2], point ) );
            const auto o2 = sign( orientation( t[2], t[0], point ) );
            return ( o0 >= 0 && o1 >= 0 && o2 >= 0 )
                || ( o0 <= 0 && o1 <= 0 && o2 <= 0 );
        }

        // Edges that meet show overlap. Without such edges, one triangle is either inside the
        // other or apart, so testing vertex 0 of each against the other suffices.
        bool closed_overlap( const std::array< Point2, 3 >& t0,
            const std::array< Point2, 3 >& t1 )
        {
            for ( local_index_t i = 0; i < 3; i++ )
            {
                for ( local_index_t j = 0; j < 3; j++ )
                {
                    if ( segments_meet( t0[i], t0[( i + 1 ) % 3], t1[j],
                             t1[( j + 1 ) % 3] ) )
                    {
                        return true;
                    }
                }
            }
            return inside_or_on( t1, t0[0] ) || inside_or_on( t0, t1[0] );
        }

        // Whether `ray` lies in the closed cone spanned by `first` and
        // `second`, an angle below a half-turn.
        bool in_cone(
            const Point2& first, const Point2& second, const Point2& ray )
        {
            // Swapping puts the rays in counterclockwise order, so the test below needs one
            // orientation. This holds only for cones narrower than a half-turn.
            if ( cross( first, second ) < 0 )
            {
                return in_cone( second, first, ray );
            }
            // Zero crosses count, so a ray along a boundary ray is inside the cone.
            return cross( first, ray ) >= 0 && cross( ray, second ) >= 0;
        }

        bool coplanar_intersection( const Corners& t0, const Corners& t1,
            const SharedVertices& shared, const Vector< 3 >& normal )
        {
            // Dropping the normal's largest component keeps the flattened triangles as far from
            // flat as possible. The winding may flip, which the predicates here tolerate.
            local_index_t dropped = 0;
            for ( local_index_t k = 1; k < 3; k++ )
            {
                if ( std::fabs( normal.value( k ) )
                    > std::fabs( normal.value( dropped ) ) )
                {
                    dropped = k;
                }
            }
            // The other two axes in cyclic order; dropping z (2) keeps x (0) and y (1).
            const auto u = static_cast< local_index_t >( ( dropped + 1 ) % 3 );
            const auto v = static_cast< local_index_t >( ( dropped + 2 ) % 3 );
            const auto flatten = [u, v]( const Corners& t )
            {
                std::array< Point2, 3 > result;
                for ( local_index_t i = 0; i < 3; i++ )
                {
                    result[i] = { t[i].value( u ), t[i].value( v ) };
                }
                return result;
            };
            const auto p0 = flatten( t0 );
            const auto p1 = flatten( t1 );

            if ( shared.count == 0 )
            {
                // Without a shared vertex, any contact, even at a single boundary point, counts.
                return closed_overlap( p0, p1 );
            }
            if ( shared.count == 1 )
            {
                // Two convex triangles from a common apex meet elsewhere
                // exactly when their corner cones share a ray, which then
                // holds a boundary ray of one of them.
                local_index_t apex0 = 0;
                while ( shared.in_other0[apex0] == NO_LID )
                {
                    apex0++;
                }
                const auto apex1 = shared.in_other0[apex0];
                const auto ray = [&]( const std::array< Point2, 3 >& p,
                                     local_index_t apex, local_index_t offset )
                { return minus( p[( apex + offset ) % 3], p[apex] ); };
                // a and b run along t0's edges from its apex, c and d along t1's.
                const auto a = ray( p0, apex0, 1 );
                const auto b = ray( p0, apex0, 2 );
                const auto c = ray( p1, apex1, 1 );
                const auto d = ray( p1, apex1, 2 );
                // Collinear boundary rays share a ray from the apex and so count as overlap.
                return in_cone( a, b, c ) || in_cone( a, b, d )
                    || in_cone( c, d, a ) || in_cone( c, d, b );
            }
            if ( shared.count == 2 )
            {
                // Overlap when the free vertices are on the same side of the
                // shared edge.
                local_index_t free0 = 0;
                while ( shared.in_other0[free0] != NO_LID )
                {
                    free0++;
                }
                local_index_t free1 = 0;
                while ( shared.in_other1[free1] != NO_LID )
                {
                    free1++;
                }
                // The shared edge comes from t0's two shared vertices, and both free vertices are
                // measured against it. A free vertex on the edge's line gives sign 0 and no
                // overlap.
                const auto& edge0 = p0[( free0 + 1 ) % 3];
                const auto& edge1 = p0[( free0 + 2 ) % 3];
                return sign( orientation( edge0, edge1, p0[free0] ) )
                    * sign( orientation( edge0, edge1, p1[free1] ) )
                    > 0;
            }
            // corners_intersect returns earlier for three shared vertices, so this is not reached
            // from it.
            return false;
        }

        bool corners_intersect( const Corners& t0, const Corners& t1 )
        {
            const auto length2_0 = longest_edge2( t0 );
            const auto length2_1 = longest_edge2( t1 );
            const auto normal0 = normal( t0 );
            const auto normal1 = normal( t1 );
            // Negated comparisons make a NaN normal also count as flat; a flat triangle never
            // reports an intersection.
            if ( !( normal0.length() > FLAT_TRIANGLE_AREA * length2_0 )
                || !( normal1.length() > FLAT_TRIANGLE_AREA * length2_1 ) )
            {
                return false;
            }
            const auto length2 = std::max( length2_0, length2_1 );
            const auto shared = shared_vertices( t0, t1 );
            // Three shared vertices mean the same triangle, which reports no intersection.
            if ( shared.count == 3 )
            {
                return false;
            }
            const auto tolerance = COPLANAR_DISTANCE * std::sqrt( length2 );
            // side1 places t1 against t0's plane and side0 places t0 against t1's; each gives its
            // shared vertices sign 0.
            const auto side1 = side(
                t1, shared.in_other1, t0[0], normal0.normalize(), tolerance );
            const auto side0 = side(
                t0, shared.in_other0, t1[0], normal1.normalize(), tolerance );
            // A triangle with all three vertices strictly on one side of the other plane cannot
            // meet the other triangle. A shared vertex has sign 0, so this never fires for that
            // triangle.
            if ( side0.strictly_on_one_side() || side1.strictly_on_one_side() )
            {
                return false;
            }
            // One triangle lying in the other's plane is enough to treat the pair as coplanar;
            // normal0 chooses the projection.
            if ( side0.in_plane() || side1.in_plane() )
            {
                return coplanar_intersection( t0, t1, shared, normal0 );
            }
            // The cross product runs along the planes' common line. Only signs and orderings along
            // it are compared, so its length does not matter.
            return non_coplanar_intersection(
                t0, t1, shared, side0, side1, normal0.cross( normal1 ) );
        }

        bool contains_corners( absl::Span< const Point< 3 > > polygon,
            absl::Span< const Point< 3 > > corners )
        {
            // Each corner must appear in polygon by exact equality; the cost is the product of the
            // two sizes.
            return std::all_of( corners.begin(), corners.end(),
                [polygon]( const Point< 3 >& corner )
                {
                    return std::find( polygon.begin(), polygon.end(), corner )
                        != polygon.end();
                } );
        }

        bool same_corners( absl::Span< const Point< 3 > > polygon0,
            absl::Span< const Point< 3 > > polygon1 )
        {
            // Equal size and mutual containment mean the same corner set, whatever the start
            // corner or turning direction.
            return polygon0.size() == polygon1.size()
                && contains_corners( polygon0, polygon1 )
                && contains_corners( polygon1, polygon0 );
        }
    } // namespace

    bool triangle_triangle_intersection_detection(
        const Triangle< 3 >& triangle0, const Triangle< 3 >& triangle1 )
    {
        return corners_intersect( triangle0.vertices(), triangle1.vertices() );
    }

    bool polygons_intersection_detection(
        absl::Span< const Point< 3 > > polygon0,
        absl::Span< const Point< 3 > > polygon1 )
    {
        // Fewer than three corners form no triangle, so nothing is reported.
        if ( polygon0.size() < 3 || polygon1.size() < 3 )
        {
            return false;
        }
        // Listed from another corner or turning the other way, the same
        // polygon gets other fan diagonals, whose triangles overlap.
        if ( same_corners( polygon0, polygon1 ) )
        {
            return false;
        }
        // Both polygons are split into fans from corner 0, triangles (0, i, i+1), n-2 of them for
        // n corners. Every pair is tested until the first hit.
        for ( std::size_t i = 1; i + 1 < polygon0.size(); i++ )
        {
            const Corners t0 { polygon0[0], polygon0[i], polygon0[i + 1] };
            for ( std::size_t j = 1; j + 1 < polygon1.size(); j++ )
            {
                const Corners t1 { polygon1[0], polygon1[j], polygon1[j + 1] };
                if ( corners_intersect( t0, t1 ) )
                {
                    return true;
                }
            }
        }
        return false;
    }
} // namespace quarn
