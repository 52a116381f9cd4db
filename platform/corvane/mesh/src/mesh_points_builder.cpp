#include <corvane/mesh/mesh_points_builder.hpp>

namespace quarn
{
    // Creates the vertex through the vertex builder, then stores its point and returns the new
    // index.
    template < index_t dimension >
    index_t MeshPointsBuilder< dimension >::create_point(
        const Point< dimension >& point )
    {
        const auto vertex = vertices_.create_vertex();
        set_point( vertex, point );
        return vertex;
    }

    template < index_t dimension >
    void MeshPointsBuilder< dimension >::set_point(
        index_t vertex, const Point< dimension >& point )
    {
        // Forwards to the points store, which writes the value for that vertex.
        points_.set_point( vertex, point );
    }

    template class MeshPointsBuilder< 2 >;
    template class MeshPointsBuilder< 3 >;
} // namespace quarn
