#pragma once

#include <vector>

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
} // namespace quarn::detail
