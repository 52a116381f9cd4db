/*
 * Measures the anisotropic distance from a point to a polygon of a SurfaceMesh under a frame,
 * treating the polygon as a fan of triangles from its first vertex. Each fan triangle is mapped
 * into frame coordinates centred on the query, and its Euclidean distance to the origin is taken.
 * The closest triangle is kept with its points in world coordinates, and the call operator returns
 * only its distance.
 */
#include <corvane/mesh/anisotropic_distance_to_triangle.hpp>

#include <limits>

#include <corvane/geometry/distance.hpp>

namespace quarn
{
    template < index_t dimension >
    AnisotropicDistanceToTriangle< dimension >::AnisotropicDistanceToTriangle(
        const SurfaceMesh< dimension >& mesh, const Frame< dimension >& frame )
        : mesh_( mesh )
        , frame_coordinates_( frame.directions(), Point< dimension > {} )
    {
    }

    template < index_t dimension >
    double AnisotropicDistanceToTriangle< dimension >::operator()(
        const Point< dimension >& query, index_t polygon ) const
    {
        return closest_triangle( query, polygon ).distance;
    }

    // In frame coordinates centred on the query, the anisotropic distance is
    // the Euclidean distance to the origin.
    template < index_t dimension >
    typename AnisotropicDistanceToTriangle< dimension >::ClosestTriangle
    AnisotropicDistanceToTriangle< dimension >::closest_triangle(
        const Point< dimension >& query, index_t polygon ) const
    {
        const auto center = frame_coordinates_.coordinates( query );
        const auto local = [&]( index_t vertex ) {
            return frame_coordinates_.coordinates( mesh_.point( vertex ) )
                - center;
        };
        const auto vertices = mesh_.polygon_vertices( polygon );
        const auto apex = local( vertices[0] );
        // Starting at infinity means the first fan triangle always replaces this entry.
        ClosestTriangle closest {
            Triangle< dimension > { mesh_.point( vertices[0] ),
                mesh_.point( vertices[1] ), mesh_.point( vertices[2] ) },
            std::numeric_limits< double >::infinity()
        };
        // Fan triangles are (0, v, v+1) for v from 1 to n−2: a quad with vertices 0 to 3 gives
        // (0,1,2) and (0,2,3).
        for ( std::size_t v = 1; v + 1 < vertices.size(); ++v )
        {
            const auto distance
                = point_triangle_distance( Point< dimension > {},
                    Triangle< dimension > { apex, local( vertices[v] ),
                        local( vertices[v + 1] ) } );
            // The strict comparison keeps the earlier fan triangle on a tie.
            if ( distance < closest.distance )
            {
                // Stores world-space points, while the distance was measured in frame coordinates.
                closest = { Triangle< dimension > { mesh_.point( vertices[0] ),
                                mesh_.point( vertices[v] ),
                                mesh_.point( vertices[v + 1] ) },
                    distance };
            }
        }
        return closest;
    }

    template class AnisotropicDistanceToTriangle< 2 >;
    template class AnisotropicDistanceToTriangle< 3 >;
} // namespace quarn
