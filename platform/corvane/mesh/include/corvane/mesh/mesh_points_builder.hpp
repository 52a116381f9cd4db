#pragma once

#include <corvane/geometry/point.hpp>
#include <corvane/mesh/mesh_points.hpp>
#include <corvane/mesh/vertex_set_builder.hpp>

namespace quarn
{
    // Creates and moves the points of a mesh, shared by the builders of
    // every mesh with geometry. A builder derives from this beside its
    // VertexSetBuilder, which creates the vertices.
    template < index_t dimension >
    class MeshPointsBuilder
    {
    public:
        MeshPointsBuilder( const MeshPointsBuilder& ) = delete;
        MeshPointsBuilder& operator=( const MeshPointsBuilder& ) = delete;

        // Returns the new vertex's index (the former vertex count).
        index_t create_point( const Point< dimension >& point );
        void set_point( index_t vertex, const Point< dimension >& point );

    protected:
        MeshPointsBuilder(
            VertexSetBuilder& vertices, MeshPoints< dimension >& points )
            : vertices_( vertices )
            , points_( points )
        {
        }
        ~MeshPointsBuilder() = default;

    private:
        VertexSetBuilder& vertices_;
        MeshPoints< dimension >& points_;
    };

    extern template class MeshPointsBuilder< 2 >;
    extern template class MeshPointsBuilder< 3 >;
} // namespace quarn
