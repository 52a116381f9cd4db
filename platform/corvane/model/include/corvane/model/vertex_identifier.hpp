#pragma once

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include <absl/types/span.h>

#include <corvane/basic/common.hpp>
#include <corvane/model/component_mesh_vertex.hpp>

namespace quarn
{
    class VertexSet;

    // Model-wide vertices: unique vertex u stands for one point of the model
    // and lists every component mesh vertex that lies there. The link from a
    // mesh vertex to its unique vertex is a vertex attribute of that mesh,
    // so it follows the mesh when vertices are added, deleted or reordered;
    // the reverse lists are kept here.
    class VertexIdentifier
    {
        friend class VertexIdentifierBuilder;

    public:
        // Per component, the tuples of its mesh vertices that lie at the
        // queried unique vertices (one entry per queried unique vertex).
        template < index_t size >
        struct ComponentVertices
        {
            uuid component;
            std::vector< std::array< index_t, size > > vertices;
        };

        VertexIdentifier();
        VertexIdentifier( VertexIdentifier&& ) noexcept;
        VertexIdentifier& operator=( VertexIdentifier&& ) noexcept;
        ~VertexIdentifier();

        [[nodiscard]] index_t nb_unique_vertices() const;

        // NO_ID when the mesh vertex is linked to no unique vertex.
        [[nodiscard]] index_t unique_vertex(
            const ComponentMeshVertex& component_vertex ) const;

        [[nodiscard]] const std::vector< ComponentMeshVertex >&
        component_mesh_vertices( index_t unique_vertex ) const;
        [[nodiscard]] std::vector< ComponentMeshVertex >
        component_mesh_vertices(
            index_t unique_vertex, const ComponentType& type ) const;
        // The vertices of one component at that unique vertex.
        [[nodiscard]] std::vector< index_t > component_mesh_vertices(
            index_t unique_vertex, const uuid& component ) const;
        [[nodiscard]] bool has_component_mesh_vertices(
            index_t unique_vertex, const ComponentType& type ) const;

        // For each component of `type` with vertices at both unique
        // vertices, every pair (vertex at the first, vertex at the second),
        // components in the order they appear at the first unique vertex.
        [[nodiscard]] std::vector< ComponentVertices< 2 > >
        component_mesh_vertex_pairs( index_t unique_vertex0,
            index_t unique_vertex1, const ComponentType& type ) const;
        // The same for any number of unique vertices: the components of
        // `type` with a vertex at every one of them, and every tuple.
        [[nodiscard]] std::vector<
            std::pair< uuid, std::vector< std::vector< index_t > > > >
        component_mesh_vertex_generic(
            absl::Span< const index_t > unique_vertices,
            const ComponentType& type ) const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
