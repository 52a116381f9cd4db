#pragma once

#include <vector>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/small_set.hpp>
#include <corvane/basic/uuid.hpp>
#include <corvane/geometry/nn_search.hpp>
#include <corvane/model/brep.hpp>
#include <quarn/common/metric/metric.hpp>

#include "hexes.hpp"

namespace quarn::detail
{
    // Builds a column of hexahedra centred on every internal line of every
    // block, from the line's first corner vertex to its far end: one
    // rectangular section sized by the metric at each line vertex, one
    // hexahedron between consecutive sections. Each hexahedron joins the
    // blocks of the hexahedral vertex nearest to its barycentre, or the
    // line's block when there is no such vertex or it belongs to no block.
    // Returns the indices of the hexahedra created, in creation order.
    //
    // `hex_vertex_search` is over the vertices `hexes.mesh` had before this
    // call, and `blocks_containing_vertices` gives, for each of those
    // vertices, the blocks of the hexahedra using it.
    std::vector< index_t > extract_well_hexes( Hexes& hexes, const BRep& brep,
        const Metric< 3 >& metric, const NNSearch< 3 >& hex_vertex_search,
        const ReadOnlyAttribute< SmallSet< uuid, 10 > >&
            blocks_containing_vertices );
} // namespace quarn::detail
