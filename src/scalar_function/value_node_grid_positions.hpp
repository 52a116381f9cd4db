#pragma once

#include <vector>

#include <quarn/numerics/scalar_function/computation_grid.hpp>

namespace quarn::internal
{
    // Grid-vertex indices of the value nodes, from which the linear solver
    // builds its coarse grids. On a cut grid, each sheet (the value nodes
    // linked through the corners of active cells and cell duplicates: the
    // regular nodes of one side of a cut and the ghosts standing for that
    // side beyond it) is set on a copy of the lattice of its own, beyond
    // the grid along the last axis, so that coarse grids follow each side
    // of a cut and not across it; the matrix ties the sheets together.
    // None when two nodes of a sheet share a vertex (a cut ending inside the
    // grid): the coarse grids then come from the matrix.
    template < index_t dimension >
    [[nodiscard]] std::vector< index_t > value_node_grid_positions(
        const ComputationGrid< dimension >& grid );
} // namespace quarn::internal
