/*
 * Computes barycentric coordinates of a point with respect to a tetrahedron and keeps giving
 * finite weights for degenerate shapes. A solid tetrahedron uses ratios of scalar triple products.
 * A tetrahedron flatter than a threshold relative to its longest edge instead uses the facet
 * nearest to the point, weighting the point's projection on that facet. A facet triangle that is
 * itself too flat falls back to the nearest edge. A tetrahedron whose vertices all coincide gets
 * equal weights.
 */
#include <corvane/geometry/barycentric_coordinates.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <corvane/geometry/point_point_distance.hpp>
#include <corvane/geometry/projection.hpp>
#include <corvane/geometry/vector.hpp>

namespace quarn
{
    namespace
    {
        // Same flatness thresholds as the projections, so that a tetrahedron
        // the projection treats as solid gets solid coordinates here.
        constexpr double FLAT_TRIANGLE_SINE2 = 1e-14;
        constexpr double FLAT_TETRAHEDRON_VOLUME = 1e-12;

        // Local vertices of facet f: the three vertices other than f.
        constexpr std::array< std::array< local_index_t, 3 >, 4 > FACETS {
            { { 1, 2, 3 }, { 0, 3, 2 }, { 0, 1, 3 }, { 0, 2, 1 } }
        };

        // Coordinates of `point` on the nearest edge of the triangle, for a
        // triangle too flat to have face coordinates.
        std::array< double, 3 > edge_coordinates(
            const Point< 3 >& point, const std::array< Point< 3 >, 3 >& v )
        {
            std::array< double, 3 > result {};
            // Starts at the largest double so that the first finite distance wins. With equal
            // distances the earlier edge is kept.
            double best_distance2 { std::numeric_limits< double >::max() };
            for ( local_index_t edge = 0; edge < 3; edge++ )
            {
                const auto next
                    = static_cast< local_index_t >( ( edge + 1 ) % 3 );
                const Vector< 3 > direction { v[edge], v[next] };
                const auto length2 = direction.length2();
                // A zero-length edge puts all the weight on its start vertex instead of dividing
                // by zero. Otherwise ratio is the clamped parameter of the closest point on the
                // edge; a point beyond v[next] gets ratio 1.
                const auto ratio = length2 == 0
                    ? 0.
                    : std::clamp(
                        Vector< 3 > { v[edge], point }.dot( direction )
                            / length2,
                        0., 1. );
                const auto distance2 = point_point_distance_squared(
                    point, v[edge] + direction * ratio );
                if ( distance2 < best_distance2 )
                {
                    best_distance2 = distance2;
                    // Cleared before writing so that weights from a previously best edge do not
                    // linger; the vertex off this edge keeps 0.
                    result = {};
                    result[edge] = 1 - ratio;
                    result[next] = ratio;
                }
            }
            return result;
        }

        // For a point of the triangle's plane (the projection of a point on
        // the triangle).
        std::array< double, 3 > triangle_coordinates(
            const Point< 3 >& point, const std::array< Point< 3 >, 3 >& v )
        {
            const Vector< 3 > ab { v[0], v[1] };
            const Vector< 3 > ac { v[0], v[2] };
            const Vector< 3 > ap { v[0], point };
            // Normal equations for writing ap as along_b*ab + along_c*ac. The denominator is the
            // Gram determinant, |ab|²|ac|² times the squared sine of the angle at v[0].
            const auto d00 = ab.length2();
            const auto d01 = ab.dot( ac );
            const auto d11 = ac.length2();
            const auto denominator = d00 * d11 - d01 * d01;
            // Dividing out d00*d11 makes the test scale-free: it compares that squared sine with
            // the threshold. A zero-length ab or ac makes both sides 0 and also takes the edge
            // path.
            if ( denominator <= FLAT_TRIANGLE_SINE2 * d00 * d11 )
            {
                return edge_coordinates( point, v );
            }
            const auto d20 = ap.dot( ab );
            const auto d21 = ap.dot( ac );
            // Cramer's rule. For ab=(1,0,0), ac=(0,1,0) and point (0.25,0.5,0): d20=0.25 and
            // d21=0.5, giving along_b 0.25, along_c 0.5 and weights {0.25, 0.25, 0.5}.
            const auto along_b = ( d11 * d20 - d01 * d21 ) / denominator;
            const auto along_c = ( d00 * d21 - d01 * d20 ) / denominator;
            return { 1 - along_b - along_c, along_b, along_c };
        }

        // For a tetrahedron too flat to have a usable volume. The facet whose projection lies
        // nearest to the point decides, and its three weights are written back at the
        // tetrahedron's local indices, so the vertex opposite that facet gets 0.
        std::array< double, 4 > flat_coordinates(
            const Point< 3 >& point, const Tetrahedron& tetrahedron )
        {
            const auto& v = tetrahedron.vertices();
            std::array< double, 4 > result {};
            double best_distance2 { std::numeric_limits< double >::max() };
            for ( const auto& facet : FACETS )
            {
                const std::array< Point< 3 >, 3 > corners { v[facet[0]],
                    v[facet[1]], v[facet[2]] };
                const auto projection = point_triangle_projection(
                    point, Triangle< 3 > { corners } );
                const auto distance2
                    = point_point_distance_squared( point, projection );
                if ( distance2 < best_distance2 )
                {
                    best_distance2 = distance2;
                    const auto weights
                        = triangle_coordinates( projection, corners );
                    result = {};
                    for ( local_index_t i = 0; i < 3; i++ )
                    {
                        // facet[i] is the tetrahedron index of the triangle's i-th corner, as
                        // listed in FACETS.
                        result[facet[i]] = weights[i];
                    }
                }
            }
            return result;
        }
    } // namespace

    std::array< double, 4 > safe_tetrahedron_barycentric_coordinates(
        const Point< 3 >& point, const Tetrahedron& tetrahedron )
    {
        const auto& v = tetrahedron.vertices();
        // The squared longest edge sets the length scale for the flatness test below.
        double length2 { 0 };
        for ( local_index_t v0 = 0; v0 < 4; v0++ )
        {
            for ( local_index_t v1 = v0 + 1; v1 < 4; v1++ )
            {
                length2 = std::max(
                    length2, point_point_distance_squared( v[v0], v[v1] ) );
            }
        }
        // All four vertices coincide, so no direction exists to weigh against and equal weights
        // are returned.
        if ( length2 == 0 )
        {
            return { 0.25, 0.25, 0.25, 0.25 };
        }
        const Vector< 3 > e1 { v[0], v[1] };
        const Vector< 3 > e2 { v[0], v[2] };
        const Vector< 3 > e3 { v[0], v[3] };
        // Signed triple product, six times the signed volume. It is also the common denominator of
        // the three weights below.
        const auto volume = e1.dot( e2.cross( e3 ) );
        const auto length = std::sqrt( length2 );
        // The threshold grows with the cube of the longest edge, so the test does not depend on
        // units. The negated comparison also sends a NaN volume to the flat path.
        if ( !( std::fabs( volume )
                 > FLAT_TETRAHEDRON_VOLUME * length * length * length ) )
        {
            return flat_coordinates( point, tetrahedron );
        }
        const Vector< 3 > relative { v[0], point };
        // Each weight replaces one edge by relative in the triple product. For the unit
        // tetrahedron and point (0.1,0.2,0.3) this gives w1=0.1, w2=0.2, w3=0.3 and a first weight
        // of 0.4.
        const auto w1 = relative.dot( e2.cross( e3 ) ) / volume;
        const auto w2 = e1.dot( relative.cross( e3 ) ) / volume;
        const auto w3 = e1.dot( e2.cross( relative ) ) / volume;
        return { 1 - w1 - w2 - w3, w1, w2, w3 };
    }
} // namespace quarn
