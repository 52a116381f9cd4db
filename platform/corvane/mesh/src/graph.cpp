/*
 * Implements the graph as a list of vertex pairs plus two supports: a per-vertex attribute listing
 * each vertex's incident (edge, end) pairs, and a separate attribute manager for edge data.
 * GraphBuilder keeps all of these in step, and lookups go from a vertex to its incident edges.
 */
#include <corvane/mesh/graph.hpp>

namespace quarn
{
    // The incident lists live in a variable vertex attribute, found or created under the name
    // edges_around_vertex, with each vertex starting from an empty list.
    Graph::Graph()
        : edges_around_vertex_ { vertex_attribute_manager()
                                     .find_or_create_attribute<
                                         VariableAttribute, EdgesAroundVertex >(
                                         "edges_around_vertex",
                                         EdgesAroundVertex {},
                                         AttributeProperties {
                                             false, false, false } ) }
        , edge_attributes_ { std::make_unique< AttributeManager >() }
    {
    }

    Graph::Graph( Graph&& ) noexcept = default;
    Graph& Graph::operator=( Graph&& ) noexcept = default;
    Graph::~Graph() = default;

    std::unique_ptr< Graph > Graph::create()
    {
        return std::make_unique< Graph >();
    }

    std::string_view Graph::type_name_static()
    {
        return "Graph";
    }

    std::string_view Graph::type_name() const
    {
        return type_name_static();
    }

    std::optional< index_t > Graph::edge_from_vertices(
        const EdgeVertices& vertices ) const
    {
        // Only the edges incident to the first vertex are scanned, comparing the other end of each
        // with the second vertex; the first match is returned.
        for ( const auto& around : edges_around_vertex( vertices[0] ) )
        {
            if ( edge_vertex( around.opposite() ) == vertices[1] )
            {
                return around.edge_id;
            }
        }
        // No incident edge of the first vertex reaches the second one.
        return std::nullopt;
    }

    AttributeManager& Graph::edge_attribute_manager() const
    {
        return *edge_attributes_;
    }
} // namespace quarn
