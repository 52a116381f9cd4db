#pragma once

#include <corvane/model/brep.hpp>

namespace quarn::internal
{
    // What FrameField does to the block meshes before merging them, exposed
    // for the modifier's benchmarks: splits, block by block, the tetrahedra
    // whose vertices hold two corners (their edge), three line vertices
    // (their facet) or four surface vertices (the tetrahedron itself), then
    // removes the split tetrahedra from the block meshes. Tetrahedra created
    // by a split are examined in a later pass over the block. Returns the
    // number of splits.
    index_t condition_block_meshes( BRep& brep );
} // namespace quarn::internal
