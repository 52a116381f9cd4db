/*
 * Constant tables giving, for each polyhedron kind, its vertex, facet and edge counts, each
 * facet's local vertices and each edge's two local vertices. polyhedron_table picks the table for
 * a kind.
 */
#pragma once

#include <array>

#include <corvane/basic/common.hpp>
#include <corvane/mesh/mesh_element.hpp>

namespace quarn::detail
{
    // Local structure of one polyhedron kind; the tables are documented in
    // solid_mesh.hpp. Facet rows are padded with NO_LID.
    struct PolyhedronTable
    {
        // Facet and edge rows past these counts are padding.
        local_index_t nb_vertices;
        local_index_t nb_facets;
        local_index_t nb_edges;
        // Facet f has facet_sizes[f] vertices, and the rest of its row is X. Unused facet rows
        // have size 0.
        std::array< local_index_t, 6 > facet_sizes;
        std::array< std::array< local_index_t, 4 >, 6 > facets;
        std::array< std::array< local_index_t, 2 >, 12 > edges;
    };

    // Short alias for NO_LID so the tables stay readable.
    inline constexpr local_index_t X = NO_LID;

    // Four triangles, each listed with 3 vertices, and six edges. Rows 4 and 5 are padding.
    inline constexpr PolyhedronTable TETRAHEDRON_TABLE { 4, 4, 6,
        { 3, 3, 3, 3, 0, 0 },
        { { { 1, 2, 3, X }, { 0, 3, 2, X }, { 0, 1, 3, X }, { 0, 2, 1, X },
            { X, X, X, X }, { X, X, X, X } } },
        { { { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 2 }, { 1, 3 }, { 2, 3 } } } };

    // The only kind that fills every row: six quads and twelve edges.
    inline constexpr PolyhedronTable HEXAHEDRON_TABLE { 8, 6, 12,
        { 4, 4, 4, 4, 4, 4 },
        { { { 0, 3, 2, 1 }, { 4, 5, 6, 7 }, { 0, 1, 5, 4 }, { 1, 2, 6, 5 },
            { 2, 3, 7, 6 }, { 3, 0, 4, 7 } } },
        { { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 }, { 4, 5 }, { 5, 6 },
            { 6, 7 }, { 7, 4 }, { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 } } } };

    // Two triangles first, then three quads, and nine edges. The last facet row and last three
    // edge rows are X.
    inline constexpr PolyhedronTable PRISM_TABLE { 6, 5, 9,
        { 3, 3, 4, 4, 4, 0 },
        { { { 0, 2, 1, X }, { 3, 4, 5, X }, { 0, 1, 4, 3 }, { 1, 2, 5, 4 },
            { 2, 0, 3, 5 }, { X, X, X, X } } },
        { { { 0, 1 }, { 1, 2 }, { 2, 0 }, { 3, 4 }, { 4, 5 }, { 5, 3 },
            { 0, 3 }, { 1, 4 }, { 2, 5 }, { X, X }, { X, X }, { X, X } } } };

    // One quad, then four triangles around vertex 4, and eight edges.
    inline constexpr PolyhedronTable PYRAMID_TABLE { 5, 5, 8,
        { 4, 3, 3, 3, 3, 0 },
        { { { 0, 3, 2, 1 }, { 0, 1, 4, X }, { 1, 2, 4, X }, { 2, 3, 4, X },
            { 3, 0, 4, X }, { X, X, X, X } } },
        { { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 }, { 0, 4 }, { 1, 4 },
            { 2, 4 }, { 3, 4 }, { X, X }, { X, X }, { X, X }, { X, X } } } };

    // Any kind other than tetrahedron, prism or pyramid gets the hexahedron table.
    [[nodiscard]] inline const PolyhedronTable& polyhedron_table(
        PolyhedronType type )
    {
        switch ( type )
        {
        case PolyhedronType::tetrahedron:
            return TETRAHEDRON_TABLE;
        case PolyhedronType::prism:
            return PRISM_TABLE;
        case PolyhedronType::pyramid:
            return PYRAMID_TABLE;
        default:
            return HEXAHEDRON_TABLE;
        }
    }
} // namespace quarn::detail
