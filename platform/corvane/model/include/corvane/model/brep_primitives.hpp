#pragma once

#include <corvane/model/brep.hpp>

namespace quarn
{
    // Small complete models for examples and tests. Blocks are meshed with
    // n x n x n unit cubes, each cut into 6 tetrahedra around its main
    // diagonal; surfaces take the block facets lying on them, lines and
    // corners the vertices on them. Every component vertex at a point is
    // linked to the unique vertex of that point.

    // The box [0, n]^3: 8 corners, 12 lines, 6 surfaces, 1 block.
    [[nodiscard]] BRep build_box_brep( index_t n );

    // The boxes [0, n]^3 and [n, 2n] x [0, n]^2 sharing the surface x = n:
    // 12 corners, 20 lines, 11 surfaces, 2 blocks.
    [[nodiscard]] BRep build_two_boxes_brep( index_t n );

    // The box [0, n]^3 (n >= 2) with a line inside the block along the
    // cube diagonals from the corner (0, 0, 0) to a corner inside the block
    // at (m, m, m), m = n / 2: 9 corners, 13 lines, 6 surfaces, 1 block.
    [[nodiscard]] BRep build_box_with_internal_line_brep( index_t n );
} // namespace quarn
