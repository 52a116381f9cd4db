#pragma once

#include <memory>
#include <vector>

#include <absl/types/span.h>

#include <corvane/mesh/mesh_points_builder.hpp>
#include <corvane/mesh/surface_mesh.hpp>
#include <corvane/mesh/vertex_set_builder.hpp>

namespace quarn
{
    // Changes a SurfaceMesh; polygon attributes, vertex associations and
    // enabled edges follow every change.
    template < index_t dimension >
    class SurfaceMeshBuilder : public VertexSetBuilder,
                               public MeshPointsBuilder< dimension >
    {
    public:
        // The builder matching the mesh's concrete kind.
        [[nodiscard]] static std::unique_ptr< SurfaceMeshBuilder > create(
            SurfaceMesh< dimension >& mesh );

        // Adjacencies of the edges on either side of the vertex are left as
        // they were: recompute them when needed.
        void set_polygon_vertex(
            const PolygonVertex& polygon_vertex, index_t vertex );

        void set_polygon_adjacent( const PolygonEdge& edge, index_t adjacent );
        void unset_polygon_adjacent( const PolygonEdge& edge );
        // Recomputes every edge's adjacency: two polygons are adjacent
        // through edges joining the same vertices; an edge shared by more
        // than two polygons is left on the border.
        void compute_polygon_adjacencies();

        // Deletes the flagged polygons and compacts, like
        // SolidMeshBuilder::delete_polyhedra.
        std::vector< index_t > delete_polygons(
            const std::vector< bool >& to_delete );
        std::vector< index_t > delete_vertices(
            const std::vector< bool >& to_delete ) override;
        std::vector< index_t > delete_isolated_vertices();

        void associate_polygon_vertex_to_vertex(
            const PolygonVertex& polygon_vertex, index_t vertex );
        void disassociate_polygon_vertex_to_vertex( index_t vertex );

    protected:
        explicit SurfaceMeshBuilder( SurfaceMesh< dimension >& mesh );

        index_t create_polygon_with( absl::Span< const index_t > vertices );

    private:
        SurfaceMesh< dimension >& mesh_;
    };

    extern template class SurfaceMeshBuilder< 2 >;
    extern template class SurfaceMeshBuilder< 3 >;
} // namespace quarn
