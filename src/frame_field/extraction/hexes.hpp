#pragma once

#include <memory>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <corvane/basic/uuid.hpp>
#include <corvane/mesh/hybrid_solid.hpp>

namespace quarn
{
    // The hexahedral working mesh of an extraction, handed from stage to
    // stage, with the model blocks each hexahedron belongs to.
    struct Hexes
    {
        Hexes() : mesh { HybridSolid< 3 >::create() } {}

        std::unique_ptr< HybridSolid< 3 > > mesh;
        // Hexahedron index -> the blocks it belongs to.
        absl::flat_hash_map< index_t, absl::InlinedVector< uuid, 1 > >
            hex_blocks;
        // Block -> its hexahedra; the inverse of hex_blocks.
        absl::flat_hash_map< uuid, absl::InlinedVector< index_t, 1 > >
            block_hexes;
    };
} // namespace quarn
