#pragma once

namespace quarn
{
    class BRep;
} // namespace quarn

namespace quarn::detail
{
    // Splits, block by block, the tetrahedra whose vertices hold two
    // corners (their edge), three line vertices (their facet) or four
    // surface vertices (the tetrahedron itself), then removes the split
    // tetrahedra from the block meshes. Tetrahedra created by a split are
    // examined in a later pass over the block.
    void condition_block_meshes( BRep& brep );
} // namespace quarn::detail
