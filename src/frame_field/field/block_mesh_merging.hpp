#pragma once

#include <memory>
#include <vector>

#include <corvane/mesh/tetrahedral_solid.hpp>
#include <quarn/numerics/frame_field/block_element.hpp>

namespace quarn
{
    class BRep;
} // namespace quarn

namespace quarn::detail
{
    struct MergedBlockMeshes
    {
        std::unique_ptr< TetrahedralSolid< 3 > > solid;
        // One entry per solid tetrahedron.
        std::vector< BlockElement > block_elements;
    };

    // One tetrahedral solid over every block of the model: vertex i is the
    // unique vertex i, the tetrahedra follow the blocks' order and keep their
    // local vertex order, adjacencies span the blocks and edges are enabled.
    [[nodiscard]] MergedBlockMeshes merge_block_meshes( const BRep& brep );
} // namespace quarn::detail
