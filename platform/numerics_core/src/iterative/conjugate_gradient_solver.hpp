#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <corvane/basic/common.hpp>

#include "assembly/vertex_blocks.hpp"
#include "normal_solver.hpp"

namespace quarn::detail
{

    enum struct CgPreconditioner
    {
        // Cheapest per iteration and run in parallel; the better choice on
        // 3D grids and meshes.
        jacobi,
        // Several times fewer iterations where the matrix couples few
        // neighbours (2D grids too large to factorise), at the cost of a
        // copy of the matrix.
        incomplete_cholesky,
        // Iterations nearly independent of the grid size: the choice for
        // every large system.
        multigrid,
        // The same for mesh systems whose unknowns come by vertex.
        vertex_multigrid
    };

    // Conjugate gradients on the normal equations with the given
    // preconditioner, through the one loop of
    // preconditioned_conjugate_gradient. The setup restores the matrix's
    // own diagonal (a singular system needs no regularisation here: the
    // iterates move only within the range of the preconditioned matrix, so
    // the free directions keep their starting values) and builds the
    // preconditioner. The lattice positions of the unknowns (`dimension`
    // values each), when given, shape the grid multigrid's levels (without
    // them the multigrid aggregates by the couplings); the vertex blocks
    // shape those of the vertex multigrid.
    [[nodiscard]] std::unique_ptr< NormalSolver > conjugate_gradient_solver(
        const internal::LinearSolverSettings& settings,
        CgPreconditioner preconditioner, index_t dimension = 0,
        std::vector< std::int32_t > positions = {},
        VertexBlocks vertex_blocks = {} );
} // namespace quarn::detail
