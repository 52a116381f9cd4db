/*
 * Measures the distance from a query point to one edge of the held curve mesh as the distance to
 * that edge's segment, for 2D and 3D meshes.
 */
#include <corvane/mesh/distance_to_edge.hpp>

#include <corvane/geometry/distance.hpp>

namespace quarn
{
    template < index_t dimension >
    double DistanceToEdge< dimension >::operator()(
        const Point< dimension >& query, index_t edge ) const
    {
        return point_segment_distance( query, mesh_.segment( edge ) );
    }

    template class DistanceToEdge< 2 >;
    template class DistanceToEdge< 3 >;
} // namespace quarn
