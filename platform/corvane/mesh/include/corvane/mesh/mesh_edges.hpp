#pragma once

#include <memory>
#include <optional>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/mesh/mesh_element.hpp>

namespace quarn
{
    // The distinct edges of the elements of a surface or a solid, once
    // enabled on that mesh. Edge ids follow creation order; the mesh's
    // builders keep them in step with the elements: edges of new elements are
    // appended, edges no element uses any more are removed (compacting ids
    // and edge attributes), vertex renumbering is followed.
    class MeshEdges
    {
    public:
        class Impl;

        MeshEdges();
        MeshEdges( const MeshEdges& ) = delete;
        MeshEdges& operator=( const MeshEdges& ) = delete;
        ~MeshEdges();

        [[nodiscard]] index_t nb_edges() const;
        // In the vertex order of the first element that created the edge.
        [[nodiscard]] const EdgeVertices& edge_vertices( index_t edge ) const;
        // Either vertex order; empty when no element has that edge.
        [[nodiscard]] std::optional< index_t > edge_from_vertices(
            const EdgeVertices& vertices ) const;
        [[nodiscard]] AttributeManager& edge_attribute_manager() const;

        // For the mesh layer's builders; opaque elsewhere.
        [[nodiscard]] Impl& impl() const;

    private:
        std::unique_ptr< Impl > impl_;
    };

    using SolidEdges = MeshEdges;
    using SurfaceEdges = MeshEdges;
} // namespace quarn
