#pragma once

#include <memory>
#include <vector>

#include <absl/types/span.h>

#include <corvane/mesh/mesh_points_builder.hpp>
#include <corvane/mesh/solid_mesh.hpp>
#include <corvane/mesh/vertex_set_builder.hpp>

namespace quarn
{
    // Changes a SolidMesh: points, polyhedra, adjacencies, deletions. Every
    // change keeps the polyhedron attributes, the vertex associations and the
    // enabled edges and facets in step.
    template < index_t dimension >
    class SolidMeshBuilder : public VertexSetBuilder,
                             public MeshPointsBuilder< dimension >
    {
    public:
        // The builder matching the mesh's concrete kind.
        [[nodiscard]] static std::unique_ptr< SolidMeshBuilder > create(
            SolidMesh< dimension >& mesh );

        void reserve_polyhedra( index_t nb_polyhedra );

        // One side only: the neighbour's facet is left as it is.
        void set_polyhedron_adjacent(
            const PolyhedronFacet& facet, index_t adjacent );
        void unset_polyhedron_adjacent( const PolyhedronFacet& facet );
        // Recomputes every facet's adjacency: two polyhedra are adjacent
        // through facets with the same vertex set; a facet shared by more
        // than two polyhedra is left on the border.
        void compute_polyhedron_adjacencies();
        // Matches the facets of the listed polyhedra with each other only;
        // facets without a partner in the list keep their adjacency.
        void compute_polyhedron_adjacencies(
            absl::Span< const index_t > polyhedra );

        // Deletes the flagged polyhedra (one flag per polyhedron) and
        // compacts indices, adjacencies and attributes. Vertices associated
        // with a deleted polyhedron are associated with another one using
        // them, if any. Returns the new index of each old polyhedron, NO_ID
        // for the deleted ones.
        std::vector< index_t > delete_polyhedra(
            const std::vector< bool >& to_delete );
        std::vector< index_t > delete_vertices(
            const std::vector< bool >& to_delete ) override;
        // Deletes the vertices associated with no polyhedron.
        std::vector< index_t > delete_isolated_vertices();

        void associate_polyhedron_vertex_to_vertex(
            const PolyhedronVertex& polyhedron_vertex, index_t vertex );
        void disassociate_polyhedron_vertex_to_vertex( index_t vertex );

    protected:
        explicit SolidMeshBuilder( SolidMesh< dimension >& mesh );

        index_t create_polyhedron(
            PolyhedronType type, absl::Span< const index_t > vertices );

    private:
        SolidMesh< dimension >& mesh_;
    };

    extern template class SolidMeshBuilder< 3 >;
} // namespace quarn
