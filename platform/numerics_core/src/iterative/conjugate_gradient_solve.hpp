#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

#include "assembly/vertex_blocks.hpp"

namespace quarn::detail
{
    struct NormalEquations;
    struct LinearSolverSettings;
    struct LinearSolverReport;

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

    // Conjugate gradients on the normal equations, warm-started from x,
    // which receives the last iterate. The lattice positions of the
    // unknowns (`dimension` values each), when given, shape the multigrid
    // levels; the vertex blocks shape those of the vertex multigrid.
    // Returns whether the tolerance was reached.
    bool solve_with_conjugate_gradient( NormalEquations& normal,
        std::span< const double > diagonal, std::span< double > x,
        const LinearSolverSettings& settings, CgPreconditioner preconditioner,
        LinearSolverReport& report, index_t dimension = 0,
        std::vector< std::int32_t > positions = {},
        VertexBlocks vertex_blocks = {} );
} // namespace quarn::detail
