#pragma once

#include <array>
#include <vector>

#include "cavity_model.hpp"

namespace quarn::detail
{
    // The triangles that TetGen cannot take as the boundary of a domain, by
    // index, sorted: flat ones, two that overlap or meet anywhere but along
    // the edges and corners they share (touching counts), and two on one
    // edge folded onto each other. Exact, from TetGen's orientation
    // predicate; a grid keeps the pairs tested local.
    [[nodiscard]] std::vector< index_t > cutting_triangles(
        const std::vector< Coordinates >& points,
        const std::vector< std::array< index_t, 3 > >& triangles );
} // namespace quarn::detail
