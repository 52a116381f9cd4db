#pragma once

#include <absl/container/flat_hash_map.h>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/uuid.hpp>
#include <corvane/geometry/nn_search.hpp>
#include <corvane/model/brep.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>

#include "hexes.hpp"
#include "vertex_blocks.hpp"

namespace quarn::detail
{
    // For every block B of the model, the blocks incident to a boundary
    // surface of B, B itself included. A block without boundary surfaces
    // maps to an empty set.
    [[nodiscard]] absl::flat_hash_map< uuid, VertexBlocks > block_neighbours(
        const BRep& brep );

    // Bridges the gaps of about one element that the parametric cells leave
    // along block boundaries: each border facet of the hexahedra present at
    // the start is pushed one element length outward, and where vertices of
    // the facet's block or of a neighbouring block wait at all four pushed
    // corners, a hexahedron joining the facet to them is added (inside the
    // model only, once per position). No vertex is created, so the vertex
    // search and the vertex blocks stay valid.
    //
    // `frame_field` must carry the metric (directions of length h);
    // `frame_vertex_search` runs over the points of its solid's vertices and
    // `hex_vertex_search` over those of `hexes.mesh`, in vertex order.
    void close_boundary_gaps( Hexes& hexes,
        const NNSearch< 3 >& hex_vertex_search,
        const ReadOnlyAttribute< VertexBlocks >& blocks_containing_vertices,
        const FrameField& frame_field, const NNSearch< 3 >& frame_vertex_search,
        const BRep& brep );
} // namespace quarn::detail
