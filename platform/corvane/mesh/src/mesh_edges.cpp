/*
 * Exposes a table of vertex-pair edges by forwarding every query to its Impl, a two-vertex tuple
 * store. edge_from_vertices is the reverse lookup of edge_vertices.
 */
#include <corvane/mesh/mesh_edges.hpp>

#include "mesh_edges_impl.hpp"

namespace quarn
{
    MeshEdges::MeshEdges()
        : impl_ { std::make_unique< Impl >() }
    {
    }

    MeshEdges::~MeshEdges() = default;

    index_t MeshEdges::nb_edges() const
    {
        return impl_->size();
    }

    const EdgeVertices& MeshEdges::edge_vertices( index_t edge ) const
    {
        return impl_->tuple( edge );
    }

    // The lookup goes through the tuple store's find.
    std::optional< index_t > MeshEdges::edge_from_vertices(
        const EdgeVertices& vertices ) const
    {
        return impl_->find( vertices );
    }

    AttributeManager& MeshEdges::edge_attribute_manager() const
    {
        return impl_->attributes();
    }

    // Gives code that can see Impl access to the full store behind the public queries.
    MeshEdges::Impl& MeshEdges::impl() const
    {
        return *impl_;
    }
} // namespace quarn
