/*
 * Defines the private stores behind MeshEdges and SolidFacets as vertex-tuple stores of width 2
 * and 4.
 */
#pragma once

#include <corvane/mesh/mesh_edges.hpp>
#include <corvane/mesh/solid_facets.hpp>

#include "vertex_tuple_store.hpp"

namespace quarn
{
    class MeshEdges::Impl : public detail::VertexTupleStore< 2 >
    {
    };

    class SolidFacets::Impl : public detail::VertexTupleStore< 4 >
    {
    public:
        // Facets are keyed as four-vertex tuples. A triangle (5, 9, 2) becomes (5, 9, 2, NO_ID),
        // and vertices past the fourth are dropped.
        [[nodiscard]] static Tuple tuple_of(
            const PolyhedronFacetVertices& vertices )
        {
            Tuple tuple;
            tuple.fill( NO_ID );
            for ( std::size_t v = 0; v < vertices.size() && v < 4; ++v )
            {
                tuple[v] = vertices[v];
            }
            return tuple;
        }
    };
} // namespace quarn
