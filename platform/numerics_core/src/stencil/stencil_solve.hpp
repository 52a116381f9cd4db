#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <corvane/basic/common.hpp>

#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "normal_solver.hpp"

namespace quarn::detail
{
    class StencilNormalMatrix;
    class MultigridPreconditioner;

    // Conjugate gradients preconditioned by grid multigrid on a system whose
    // normal equations the matrix applies (set_system done), from the
    // values of its active variables, which receive the solution when it
    // is finite. With settings.keep_multigrid_levels, the preconditioner is
    // left in `kept`, and one found there on the same unknowns is used with
    // the matrix in place of its finest level.
    [[nodiscard]] SolveStatus solve_on_stencil( StencilNormalMatrix matrix,
        std::span< const double > normal_rhs, index_t dimension,
        std::span< const index_t > positions, std::span< double > values,
        const internal::LinearSolverSettings& settings,
        internal::LinearSolverReport& report,
        std::unique_ptr< MultigridPreconditioner >& kept );
} // namespace quarn::detail
