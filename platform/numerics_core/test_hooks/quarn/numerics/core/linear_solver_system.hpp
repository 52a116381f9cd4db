#pragma once

#include <cstdint>
#include <functional>
#include <span>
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

    // The normal equations of the rows collected so far, over the variables
    // (zero rows and entries for those that are not unknowns), formed two
    // ways: by the general assembly, with the grid stencil rows written out
    // as coefficients, and as the stencil operator of large grid systems
    // (left empty without stencil rows).
    struct NormalEquationsForms
    {
        using Product = std::function< void(
            std::span< const double >, std::span< double > ) >;

        struct Form
        {
            std::vector< std::uint8_t > unknowns;
            std::vector< double > rhs;
            std::vector< double > diagonal;
            std::vector< double > absolute_row_sums;
            Product multiply;
            // By the matrix the multigrid coarsens (for the stencil, its
            // rows as they are visited).
            Product multiply_stored;
            // By the first coarse multigrid operator over the coarse lattice
            // nodes (unset when the positions have none).
            Product multiply_coarse;
        };

        Form assembled;
        Form stencil;
        // Nodes of the first coarse level, which multiply_coarse acts on.
        std::size_t nb_coarse_nodes { 0 };
    };

    [[nodiscard]] NormalEquationsForms linear_solver_normal_equations_forms(
        const LinearSolver& solver );
} // namespace quarn::detail
