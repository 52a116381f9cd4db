#pragma once

#include <memory>
#include <vector>

#include <corvane/mesh/graph.hpp>
#include <corvane/mesh/vertex_set_builder.hpp>

namespace quarn
{
    // Changes a Graph; edge attributes and the edges around each vertex
    // follow every change.
    class GraphBuilder : public VertexSetBuilder
    {
    public:
        explicit GraphBuilder( Graph& graph );

        [[nodiscard]] static std::unique_ptr< GraphBuilder > create(
            Graph& graph );

        // Returns the new edge's index (the former edge count).
        index_t create_edge( index_t vertex0, index_t vertex1 );
        void set_edge_vertex( const EdgeVertex& edge_vertex, index_t vertex );

        // Deletes the flagged edges and compacts; returns the new index of
        // each old edge, NO_ID for the deleted ones.
        std::vector< index_t > delete_edges(
            const std::vector< bool >& to_delete );
        std::vector< index_t > delete_vertices(
            const std::vector< bool >& to_delete ) override;
        // Deletes the vertices no edge uses.
        std::vector< index_t > delete_isolated_vertices();

    private:
        void rebuild_edges_around_vertices();

        Graph& graph_;
    };
} // namespace quarn
