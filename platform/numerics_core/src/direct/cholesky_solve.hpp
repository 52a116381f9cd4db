#pragma once

#include <memory>
#include <span>

#include "assembly/vertex_blocks.hpp"
#include "normal_solver.hpp"

namespace quarn::detail
{

    // Sparse Cholesky factorisation (CHOLMOD) of the regularised normal
    // matrix. The setup analyses the matrix (too_large when the factor
    // would exceed the budgets and they are enforced) and factorises it, the
    // regularisation growing by steps of 100 while the matrix is found not
    // positive definite; the normal matrix is left regularised. The solve
    // pulls towards the starting values in x by the same regularisation and
    // refines the solution against the unregularised system. Vertex blocks,
    // when given, are ordered as wholes.
    class CholeskySolver final : public NormalSolver
    {
    public:
        CholeskySolver( const internal::LinearSolverSettings& settings,
            bool enforce_budget, VertexBlocks vertex_blocks );
        ~CholeskySolver() override;
        CholeskySolver( const CholeskySolver& ) = delete;
        CholeskySolver& operator=( const CholeskySolver& ) = delete;

        [[nodiscard]] SolveStatus setup( NormalEquations& normal,
            std::span< const double > diagonal,
            internal::LinearSolverReport& report ) override;

        [[nodiscard]] SolveStatus solve( NormalEquations& normal,
            std::span< double > x,
            internal::LinearSolverReport& report ) override;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn::detail
