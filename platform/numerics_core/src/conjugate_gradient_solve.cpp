#include "conjugate_gradient_solve.hpp"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>

#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "normal_equations.hpp"
#include "regularization.hpp"

namespace quarn::detail
{
    bool solve_with_conjugate_gradient( NormalEquations& normal,
        std::span< const double > diagonal, std::span< double > x,
        const LinearSolverSettings& settings, LinearSolverReport& report )
    {
        using Matrix = Eigen::SparseMatrix< double, Eigen::ColMajor, int >;
        using Vector = Eigen::Map< Eigen::VectorXd >;
        const auto size = static_cast< Eigen::Index >( normal.nb_unknowns );
        // A singular system needs no regularisation here: the iterates move
        // only within the range of the (preconditioned) matrix, so the free
        // directions keep their starting values.
        restore_diagonal( normal, diagonal );
        report.regularization = 0;

        // Binds to our arrays without copying them.
        const Eigen::Map< const Matrix > matrix { size, size,
            static_cast< Eigen::Index >( normal.values.size() ),
            normal.column_starts.data(), normal.row_indices.data(),
            normal.values.data() };
        Eigen::ConjugateGradient< Matrix, Eigen::Lower,
            Eigen::DiagonalPreconditioner< double > >
            solver;
        solver.setTolerance( settings.cg_tolerance );
        solver.setMaxIterations(
            static_cast< Eigen::Index >( settings.cg_max_iterations ) );
        solver.compute( matrix );
        const Eigen::Map< const Eigen::VectorXd > rhs { normal.rhs.data(),
            size };
        Vector solution { x.data(), size };
        const Eigen::VectorXd start = solution;
        solution = solver.solveWithGuess( rhs, start );
        report.iterations = static_cast< index_t >( solver.iterations() );
        return solver.info() == Eigen::Success;
    }
} // namespace quarn::detail
