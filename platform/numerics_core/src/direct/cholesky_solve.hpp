#pragma once

#include <span>

#include "assembly/vertex_blocks.hpp"

namespace quarn::detail
{
    struct NormalEquations;
    struct LinearSolverSettings;
    struct LinearSolverReport;

    enum struct CholeskyOutcome
    {
        solved,
        // The factor would exceed the budgets...
        too_large,
        // ... although its cost grows like that of a planar problem.
        too_large_small_fronts,
        failed
    };

    // Sparse Cholesky factorisation (CHOLMOD) of the regularised normal
    // matrix. The regularisation grows by steps of 100 while the matrix is
    // found not positive definite. x holds the starting values and receives
    // the solution when solved. The normal matrix is left regularised.
    // Vertex blocks, when given, are ordered as wholes.
    [[nodiscard]] CholeskyOutcome solve_with_cholesky( NormalEquations& normal,
        std::span< const double > diagonal, std::span< double > x,
        const LinearSolverSettings& settings, bool enforce_budget,
        const VertexBlocks& vertex_blocks, LinearSolverReport& report );
} // namespace quarn::detail
