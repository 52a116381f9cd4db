/*
 * Declares Graph, a vertex set whose edges are kept in edges_ as vertex pairs indexed by edge. The
 * edges around each vertex sit in a VariableAttribute read by vertex index, and edge attributes
 * sit in their own manager. Only GraphBuilder, a friend, writes these members. The inline readers
 * index vectors directly, so an out-of-range edge is not checked.
 */
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/attribute_manager.hpp>
#include <corvane/mesh/mesh_element.hpp>
#include <corvane/mesh/vertex_set.hpp>

namespace quarn
{
    class GraphBuilder;

    // Vertices joined by edges, without geometry. Each vertex keeps the
    // edges around it in the order they were attached to it.
    class Graph : public VertexSet
    {
        friend class GraphBuilder;

    public:
        Graph();
        Graph( Graph&& ) noexcept;
        Graph& operator=( Graph&& ) noexcept;
        ~Graph() override;

        [[nodiscard]] static std::unique_ptr< Graph > create();
        [[nodiscard]] static std::string_view type_name_static();
        [[nodiscard]] virtual std::string_view type_name() const;

        // The edge count is the size of edges_, narrowed to index_t.
        [[nodiscard]] index_t nb_edges() const
        {
            return static_cast< index_t >( edges_.size() );
        }
        // edge_id picks the edge and vertex_id picks which of its ends to return.
        [[nodiscard]] index_t edge_vertex( const EdgeVertex& edge_vertex ) const
        {
            return edges_[edge_vertex.edge_id][edge_vertex.vertex_id];
        }
        [[nodiscard]] const EdgeVertices& edge_vertices( index_t edge ) const
        {
            return edges_[edge];
        }
        [[nodiscard]] const EdgesAroundVertex& edges_around_vertex(
            index_t vertex ) const
        {
            return edges_around_vertex_->value( vertex );
        }
        // An isolated vertex stays in the vertex set; delete_isolated_vertices removes such
        // vertices.
        [[nodiscard]] bool is_vertex_isolated( index_t vertex ) const
        {
            return edges_around_vertex( vertex ).empty();
        }
        // An edge joining the two vertices, in either direction.
        [[nodiscard]] std::optional< index_t > edge_from_vertices(
            const EdgeVertices& vertices ) const;
        // The manager is returned mutable even from a const Graph, because it sits behind a
        // unique_ptr and constness does not pass through the pointer.
        [[nodiscard]] AttributeManager& edge_attribute_manager() const;

    private:
        std::vector< EdgeVertices > edges_;
        std::shared_ptr< VariableAttribute< EdgesAroundVertex > >
            edges_around_vertex_;
        std::unique_ptr< AttributeManager > edge_attributes_;
    };
} // namespace quarn
