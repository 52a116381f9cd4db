#pragma once

#include <span>

namespace quarn::detail
{
    struct NormalEquations;
    struct LinearSolverSettings;
    struct LinearSolverReport;

    // Conjugate gradients on the normal equations, Jacobi preconditioned,
    // warm-started from x, which receives the last iterate. Returns whether
    // the tolerance was reached.
    bool solve_with_conjugate_gradient( NormalEquations& normal,
        std::span< const double > diagonal, std::span< double > x,
        const LinearSolverSettings& settings, LinearSolverReport& report );
} // namespace quarn::detail
