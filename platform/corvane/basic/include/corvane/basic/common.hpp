#pragma once

#include <cstdint>
#include <limits>

namespace quarn
{
    // Every vertex, node, cell, element, row and variable index.
    using index_t = std::uint32_t;
    // A vertex within a cell or polyhedron, an axis, a direction.
    using local_index_t = std::uint8_t;

    inline constexpr index_t NO_ID = std::numeric_limits< index_t >::max();
    inline constexpr local_index_t NO_LID
        = std::numeric_limits< local_index_t >::max();

    inline constexpr double GLOBAL_EPSILON = 1e-6;
} // namespace quarn
