/*
 * Gives the distance from a query point to a polygon of a surface mesh by splitting the polygon
 * into a fan of triangles around its first vertex and keeping the smallest point-to-triangle
 * distance.
 */
#include <corvane/mesh/distance_to_triangle.hpp>

#include <algorithm>
#include <limits>

#include <corvane/geometry/distance.hpp>

namespace quarn
{
    template < index_t dimension >
    double DistanceToTriangle< dimension >::operator()(
        const Point< dimension >& query, index_t polygon ) const
    {
        const auto vertices = mesh_.polygon_vertices( polygon );
        const auto& apex = mesh_.point( vertices[0] );
        auto distance = std::numeric_limits< double >::infinity();
        // A polygon of n vertices gives n - 2 triangles (0, v, v + 1), so the quad 0 1 2 3 gives
        // (0, 1, 2) and (0, 2, 3). With fewer than three vertices the loop never runs and infinity
        // is returned.
        for ( std::size_t v = 1; v + 1 < vertices.size(); ++v )
        {
            distance = std::min( distance,
                point_triangle_distance( query,
                    Triangle< dimension > { apex, mesh_.point( vertices[v] ),
                        mesh_.point( vertices[v + 1] ) } ) );
        }
        return distance;
    }

    template class DistanceToTriangle< 2 >;
    template class DistanceToTriangle< 3 >;
} // namespace quarn
