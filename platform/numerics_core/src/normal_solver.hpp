#pragma once

#include <cstdint>
#include <span>

// Namespace quarn::detail holds what a library keeps to itself (its
// sources, tests and benchmarks), declared only in headers that are not
// installed: here under src/ and test_hooks/. quarn::internal holds what
// the installed headers declare for the project's own libraries, apps and
// benchmarks, but not for users.
namespace quarn::detail
{
    struct NormalEquations;

    // How a step of a NormalSolver went.
    enum struct SolveStatus : std::uint8_t
    {
        succeeded,
        // The iterations stopped short of the tolerance; x holds the last
        // iterate.
        not_converged,
        // The factor would exceed the budgets...
        too_large,
        // ... although its cost grows like that of a planar problem.
        too_large_small_fronts,
        failed
    };

    // The one shape of the solvers of the normal equations, factorisation
    // and preconditioned conjugate gradients alike: set up on the normal
    // matrix, then solve into x, which holds the starting values and
    // receives the solution (or the last iterate). Each step records in the
    // report what it did (method, iterations, residual, times).
    class NormalSolver
    {
    public:
        virtual ~NormalSolver() = default;

        // `diagonal` is the normal matrix's own diagonal, which the solver
        // may regularise in place; it must outlive the solver.
        [[nodiscard]] virtual SolveStatus setup( NormalEquations& normal,
            std::span< const double > diagonal,
            internal::LinearSolverReport& report )
            = 0;

        // Only after a setup that succeeded.
        [[nodiscard]] virtual SolveStatus solve( NormalEquations& normal,
            std::span< double > x, internal::LinearSolverReport& report )
            = 0;
    };
} // namespace quarn::detail
