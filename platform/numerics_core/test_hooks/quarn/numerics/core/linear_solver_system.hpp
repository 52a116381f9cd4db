#pragma once

#include <vector>

// Not installed: the tests of the libraries built on the solver reach this
// header through the quarn_numerics_core_test_hooks target.

#include <quarn/numerics/core/linear_solver.hpp>

namespace quarn::detail
{
    // The rows collected so far, before solve() consumes them: for tests
    // that check what an assembly wrote. Coefficients in the order given.
    struct LinearSolverSystem
    {
        std::vector< LinearSolver::Coefficient > coefficients;
        std::vector< double > right_hand_side;
    };

    [[nodiscard]] LinearSolverSystem linear_solver_system(
        const LinearSolver& solver );
} // namespace quarn::detail
