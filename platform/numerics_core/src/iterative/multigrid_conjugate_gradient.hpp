#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

#include "iterative/jacobi_conjugate_gradient.hpp"

namespace quarn::detail
{
    struct NormalEquations;

    struct MultigridOutcome
    {
        IterationOutcome iteration;
        index_t nb_levels { 0 };
        double operator_complexity { 0 };
        double setup_seconds { 0 };
        // |N x - rhs| / |rhs| (|N x| when rhs vanishes) at the last iterate.
        double relative_residual { 0 };
    };

    // Conjugate gradients on the normal equations preconditioned by one
    // algebraic multigrid V-cycle, warm-started from x, which receives the
    // last iterate. Same stopping rule as the Jacobi iterations. The lower
    // half of the normal matrix is released once the preconditioner holds
    // the whole matrix.
    [[nodiscard]] MultigridOutcome multigrid_conjugate_gradient(
        NormalEquations& normal, std::span< double > x, double tolerance,
        index_t max_iterations, index_t dimension = 0,
        std::vector< std::int32_t > positions = {} );

    // The same, preconditioned by the multigrid over the vertices of a mesh
    // system: block_size unknowns per vertex for nb_vertices vertices, as
    // set_linear_solver_vertex_blocks describes the variables.
    [[nodiscard]] MultigridOutcome vertex_multigrid_conjugate_gradient(
        NormalEquations& normal, std::span< double > x, double tolerance,
        index_t max_iterations, index_t block_size, index_t nb_vertices );
} // namespace quarn::detail
