#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <corvane/geometry/point.hpp>

namespace quarn::internal
{
    // A node as the iso-surface sees it: the flat index of a grid vertex,
    // or, on a cut grid, a ghost node (numbered from GHOST_ISO_NODE) that
    // stands for a vertex on another side of a cut.
    using IsoNode = std::uint64_t;
    inline constexpr IsoNode GHOST_ISO_NODE = IsoNode { 1 } << 32;

    // Where an iso-surface vertex lies: on the segment between two nodes
    // (first < second), or on a node whose value is the iso-value (first ==
    // second). Every element that meets there gets the same key, which makes
    // the surface watertight, and equal values collapse onto one vertex
    // instead of leaving slivers of zero area.
    struct IsoVertexKey
    {
        IsoNode first;
        IsoNode second;

        [[nodiscard]] bool operator==( const IsoVertexKey& ) const = default;

        template < typename Hash >
        friend Hash AbslHashValue( Hash hash, const IsoVertexKey& key )
        {
            return Hash::combine( std::move( hash ), key.first, key.second );
        }
    };

    template < index_t dimension >
    struct IsoVertex
    {
        IsoVertexKey key;
        Point< dimension > point;
    };

    // The corners of one cell (or one side of a cut cell), in the grid's
    // local vertex order.
    template < index_t dimension >
    struct IsoCell
    {
        static constexpr local_index_t NB_CORNERS = 1u << dimension;

        std::array< IsoNode, NB_CORNERS > nodes;
        std::array< double, NB_CORNERS > values;
        std::array< Point< dimension >, NB_CORNERS > points;
    };

    // Marching simplices: the cell is cut into simplices along its diagonal
    // from local vertex 0 to the opposite one (6 tetrahedra in 3D, 2
    // triangles in 2D), so that neighbouring cells agree on their shared
    // faces and no case is ambiguous. A value equal to the iso-value counts
    // as above it. Appends `dimension` vertices per element (triangles in
    // 3D, segments in 2D), oriented so that the larger values lie on the
    // side of the normal; elements whose vertices collapse are left out.
    template < index_t dimension >
    void add_iso_elements( const IsoCell< dimension >& cell, double isovalue,
        std::vector< IsoVertex< dimension > >& elements );
} // namespace quarn::internal
