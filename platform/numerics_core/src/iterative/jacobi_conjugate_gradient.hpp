#pragma once

#include <span>

#include <corvane/basic/common.hpp>

namespace quarn::detail
{
    struct NormalEquations;

    struct IterationOutcome
    {
        index_t iterations { 0 };
        bool converged { false };
    };

    // Jacobi-preconditioned conjugate gradients on the normal equations,
    // with the matrix product and vector updates run in parallel, warm-
    // started from x, which receives the last iterate. Stops when the
    // residual falls below tolerance times the right-hand side (times the
    // first residual when the right-hand side vanishes, so that the free
    // directions of x are kept rather than reset to zero).
    [[nodiscard]] IterationOutcome jacobi_conjugate_gradient(
        const NormalEquations& normal, std::span< double > x, double tolerance,
        index_t max_iterations );
} // namespace quarn::detail
