#pragma once

#include <array>
#include <cstdint>

#include <absl/container/inlined_vector.h>

#include <corvane/basic/common.hpp>

namespace quarn
{
    // Small records naming a piece of a mesh element: which element, and
    // which local vertex, edge or facet of it. They hold indices only and
    // stay meaningful as long as the element is not deleted.

    // End `vertex_id` (0 or 1) of edge `edge_id` of a graph.
    struct EdgeVertex
    {
        [[nodiscard]] bool operator==( const EdgeVertex& ) const = default;
        [[nodiscard]] EdgeVertex opposite() const
        {
            return { edge_id, static_cast< local_index_t >( 1 - vertex_id ) };
        }

        index_t edge_id { NO_ID };
        local_index_t vertex_id { NO_LID };
    };

    // Local vertex `vertex_id` of a polygon.
    struct PolygonVertex
    {
        [[nodiscard]] bool operator==( const PolygonVertex& ) const = default;

        index_t polygon_id { NO_ID };
        local_index_t vertex_id { NO_LID };
    };

    // Local edge `edge_id` of a polygon: from its local vertex `edge_id` to
    // the next one.
    struct PolygonEdge
    {
        [[nodiscard]] bool operator==( const PolygonEdge& ) const = default;

        index_t polygon_id { NO_ID };
        local_index_t edge_id { NO_LID };
    };

    // Local vertex `vertex_id` of a polyhedron.
    struct PolyhedronVertex
    {
        [[nodiscard]] bool operator==(
            const PolyhedronVertex& ) const = default;

        index_t polyhedron_id { NO_ID };
        local_index_t vertex_id { NO_LID };
    };

    // Local facet `facet_id` of a polyhedron.
    struct PolyhedronFacet
    {
        [[nodiscard]] bool operator==( const PolyhedronFacet& ) const = default;

        index_t polyhedron_id { NO_ID };
        local_index_t facet_id { NO_LID };
    };

    // Vertex `vertex_id` of a polyhedron facet, counted in the facet.
    struct PolyhedronFacetVertex
    {
        [[nodiscard]] bool operator==(
            const PolyhedronFacetVertex& ) const = default;

        PolyhedronFacet polyhedron_facet;
        local_index_t vertex_id { NO_LID };
    };

    // Edge `edge_id` of a polyhedron facet: from facet vertex `edge_id` to
    // the next one around the facet.
    struct PolyhedronFacetEdge
    {
        [[nodiscard]] bool operator==(
            const PolyhedronFacetEdge& ) const = default;

        PolyhedronFacet polyhedron_facet;
        local_index_t edge_id { NO_LID };
    };

    // The element kinds a solid can hold. The numbering is part of the
    // native file format: never renumber.
    enum struct PolyhedronType : std::uint8_t
    {
        tetrahedron = 0,
        hexahedron = 1,
        prism = 2,
        pyramid = 3
    };

    using EdgeVertices = std::array< index_t, 2 >;
    using PolygonVertices = absl::InlinedVector< index_t, 4 >;
    using PolyhedronVertices = absl::InlinedVector< index_t, 8 >;
    using PolyhedronFacetVertices = absl::InlinedVector< index_t, 4 >;
    using PolyhedronFacetsVertices
        = absl::InlinedVector< PolyhedronFacetVertices, 6 >;
    using PolyhedronEdgesVertices = absl::InlinedVector< EdgeVertices, 12 >;
    using EdgesAroundVertex = absl::InlinedVector< EdgeVertex, 2 >;
    using PolygonsAroundVertex = absl::InlinedVector< index_t, 10 >;
    using PolyhedraAroundVertex = absl::InlinedVector< index_t, 20 >;
    using PolyhedraAroundEdge = absl::InlinedVector< index_t, 10 >;
    using VerticesAroundVertex = absl::InlinedVector< index_t, 20 >;
} // namespace quarn
