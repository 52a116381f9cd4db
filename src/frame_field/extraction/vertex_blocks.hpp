#pragma once

#include <memory>
#include <string_view>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/small_set.hpp>
#include <corvane/basic/uuid.hpp>

#include "hexes.hpp"

namespace quarn::detail
{
    // The blocks of a vertex of the hexahedral working mesh: the union of the
    // blocks of the hexahedra using it.
    using VertexBlocks = SmallSet< uuid, 10 >;

    inline constexpr std::string_view BLOCKS_CONTAINING_VERTICES_ATTRIBUTE
        = "Blocks containing vertices";

    // Finds or creates the vertex attribute on `hexes.mesh` and fills it from
    // `hexes.hex_blocks`. Values left by an earlier fill are cleared first,
    // so that a vertex never keeps a block none of its hexahedra has.
    std::shared_ptr< VariableAttribute< VertexBlocks > >
    compute_blocks_containing_vertices( Hexes& hexes );
} // namespace quarn::detail
