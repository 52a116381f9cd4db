#pragma once

#include "planar_fault_cut_grid.hpp"

namespace quarn::test
{
    // 4 x 4 unit cells cut by the line x = 1.3: cells (1, j) are cut, the
    // vertices x <= 1 lie on side 0 and x >= 2 on side 1. Regular node
    // (x, y) is x + 5y. Ghosts stand at x = 1 and x = 2, numbered in vertex
    // order after the 25 regular nodes: (1, y) is 25 + 2y, (2, y) 26 + 2y.
    inline PlanarFaultCutGrid< 2 > vertical_fault_grid()
    {
        return { Point< 2 > {}, { 4, 4 }, { 1., 1. },
            PlanarFault< 2 > {
                Point< 2 > { { 1.3, 0. } }, Vector< 2 > { { 1., 0. } } } };
    }

    inline index_t regular_at( index_t x, index_t y )
    {
        return x + 5 * y;
    }

    inline index_t ghost_at( index_t x, index_t y )
    {
        return 25 + 2 * y + ( x == 1 ? 0 : 1 );
    }
} // namespace quarn::test
