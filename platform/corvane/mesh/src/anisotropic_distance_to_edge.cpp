/*
 * Measures the anisotropic distance from a point to one edge of an EdgedCurve under a frame: the
 * endpoints are expressed in the frame's coordinates, and the Euclidean point–segment distance is
 * taken there.
 */
#include <corvane/mesh/anisotropic_distance_to_edge.hpp>

#include <corvane/geometry/distance.hpp>

namespace quarn
{
    template < index_t dimension >
    AnisotropicDistanceToEdge< dimension >::AnisotropicDistanceToEdge(
        const EdgedCurve< dimension >& mesh, const Frame< dimension >& frame )
        : mesh_( mesh )
        , frame_coordinates_( frame.directions(), Point< dimension > {} )
    {
    }

    // In frame coordinates centred on the query, the anisotropic distance is
    // the Euclidean distance to the origin.
    template < index_t dimension >
    double AnisotropicDistanceToEdge< dimension >::operator()(
        const Point< dimension >& query, index_t edge ) const
    {
        // Subtracting this from both endpoints puts the query at the origin. Example: a query
        // mapping to (1,0) and endpoints mapping to (2,0) and (3,0) give the segment (1,0)–(2,0),
        // at distance 1.
        const auto center = frame_coordinates_.coordinates( query );
        const auto& vertices = mesh_.edge_vertices( edge );
        return point_segment_distance( Point< dimension > {},
            Segment< dimension > {
                frame_coordinates_.coordinates( mesh_.point( vertices[0] ) )
                    - center,
                frame_coordinates_.coordinates( mesh_.point( vertices[1] ) )
                    - center } );
    }

    template class AnisotropicDistanceToEdge< 2 >;
    template class AnisotropicDistanceToEdge< 3 >;
} // namespace quarn
