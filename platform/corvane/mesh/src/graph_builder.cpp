/*
 * Edits a graph's edges while keeping three things in step: the edge list, the edge attribute
 * manager sized to it, and each vertex's list of incident (edge, end) pairs. Creating an edge and
 * moving an edge end patch the incident lists directly. Deletions compact the edge list and then
 * rebuild every incident list from scratch. Vertex deletion first drops each edge touching a
 * deleted vertex, then deletes the vertices through the vertex set builder and renumbers the ends
 * of the surviving edges.
 */
#include <corvane/mesh/graph_builder.hpp>

#include <algorithm>

namespace quarn
{
    GraphBuilder::GraphBuilder( Graph& graph )
        : VertexSetBuilder { graph }
        , graph_( graph )
    {
    }

    std::unique_ptr< GraphBuilder > GraphBuilder::create( Graph& graph )
    {
        return std::make_unique< GraphBuilder >( graph );
    }

    index_t GraphBuilder::create_edge( index_t vertex0, index_t vertex1 )
    {
        // The new edge takes the next index, which is the edge count before the push.
        const auto edge = graph_.nb_edges();
        graph_.edges_.push_back( { vertex0, vertex1 } );
        // The edge attributes grow to the new count so the new edge has a slot.
        graph_.edge_attributes_->resize( graph_.nb_edges() );
        graph_.edges_around_vertex_->modify_value( vertex0,
            [edge]( EdgesAroundVertex& around ) {
                // The edge is recorded as end 0 at vertex0 and as end 1 at vertex1; a loop edge
                // where vertex0 == vertex1 gets both entries in the same list.
                around.push_back( { edge, 0 } );
            } );
        graph_.edges_around_vertex_->modify_value( vertex1,
            [edge]( EdgesAroundVertex& around ) {
                around.push_back( { edge, 1 } );
            } );
        return edge;
    }

    void GraphBuilder::set_edge_vertex(
        const EdgeVertex& edge_vertex, index_t vertex )
    {
        const auto old = graph_.edge_vertex( edge_vertex );
        // Every entry equal to this edge end is removed from the old vertex's list before the end
        // moves, and the entry is then added to the new vertex; setting the vertex the end already
        // has removes the entry and adds it back.
        graph_.edges_around_vertex_->modify_value( old,
            [&edge_vertex]( EdgesAroundVertex& around )
            {
                around.erase(
                    std::remove( around.begin(), around.end(), edge_vertex ),
                    around.end() );
            } );
        graph_.edges_[edge_vertex.edge_id][edge_vertex.vertex_id] = vertex;
        graph_.edges_around_vertex_->modify_value( vertex,
            [&edge_vertex]( EdgesAroundVertex& around )
            { around.push_back( edge_vertex ); } );
    }

    std::vector< index_t > GraphBuilder::delete_edges(
        const std::vector< bool >& to_delete )
    {
        // The mapping gives each edge its new index, or NO_ID if the edge is deleted; the mapping,
        // not to_delete directly, decides which edges go.
        auto mapping = mapping_after_deletion( to_delete, graph_.nb_edges() );
        std::vector< EdgeVertices > kept;
        std::vector< bool > deleted( graph_.nb_edges() );
        for ( index_t edge = 0; edge < graph_.nb_edges(); ++edge )
        {
            deleted[edge] = mapping[edge] == NO_ID;
            if ( !deleted[edge] )
            {
                kept.push_back( graph_.edges_[edge] );
            }
        }
        graph_.edges_ = std::move( kept );
        // The attribute manager compacts with the same flags, so attribute rows stay aligned with
        // the kept edges.
        graph_.edge_attributes_->delete_elements( deleted );
        // Edge indices shift after compaction, so the incident lists are rebuilt rather than
        // patched.
        rebuild_edges_around_vertices();
        return mapping;
    }

    std::vector< index_t > GraphBuilder::delete_vertices(
        const std::vector< bool >& to_delete )
    {
        std::vector< bool > edges( graph_.nb_edges(), false );
        for ( index_t edge = 0; edge < graph_.nb_edges(); ++edge )
        {
            for ( const auto vertex : graph_.edges_[edge] )
            {
                // An edge is dropped if either end is flagged; vertices beyond the size of
                // to_delete count as kept.
                edges[edge] = edges[edge]
                    || ( vertex < to_delete.size() && to_delete[vertex] );
            }
        }
        // Edges go first, so no surviving edge touches a deleted vertex when the ends are
        // renumbered below.
        delete_edges( edges );
        auto mapping = VertexSetBuilder::delete_vertices( to_delete );
        for ( auto& edge : graph_.edges_ )
        {
            // Each surviving edge end takes its vertex's new index.
            edge = { mapping[edge[0]], mapping[edge[1]] };
        }
        return mapping;
    }

    std::vector< index_t > GraphBuilder::delete_isolated_vertices()
    {
        std::vector< bool > isolated( graph_.nb_vertices() );
        for ( index_t vertex = 0; vertex < graph_.nb_vertices(); ++vertex )
        {
            // Isolated vertices come from the graph's own test, so the following delete_vertices
            // call finds no edge to drop.
            isolated[vertex] = graph_.is_vertex_isolated( vertex );
        }
        return delete_vertices( isolated );
    }

    void GraphBuilder::rebuild_edges_around_vertices()
    {
        for ( index_t vertex = 0; vertex < graph_.nb_vertices(); ++vertex )
        {
            // Every list is cleared first, so a vertex that lost all its edges ends up with an
            // empty list.
            graph_.edges_around_vertex_->set_value( vertex, {} );
        }
        for ( index_t edge = 0; edge < graph_.nb_edges(); ++edge )
        {
            for ( local_index_t v = 0; v < 2; ++v )
            {
                graph_.edges_around_vertex_->modify_value(
                    graph_.edges_[edge][v],
                    [edge, v]( EdgesAroundVertex& around ) {
                        // Each edge adds itself at both of its ends in edge order, so every list
                        // comes out sorted by edge index.
                        around.push_back( { edge, v } );
                    } );
            }
        }
    }
} // namespace quarn
