/*
 * Solves the normal equations by conjugate gradient, starting from the values in x and leaving the
 * result there. It first puts the given diagonal back, so no regularisation is applied. It then
 * runs Eigen's iteration with incomplete Cholesky, one of two multigrid preconditioners, or a
 * Jacobi iteration. Iteration counts and, for multigrid, levels, setup time and residual go into
 * the report.
 */
#include "iterative/conjugate_gradient_solve.hpp"

#include <algorithm>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>

#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "assembly/normal_equations.hpp"
#include "direct/regularization.hpp"
#include "iterative/jacobi_conjugate_gradient.hpp"
#include "iterative/multigrid_conjugate_gradient.hpp"

namespace
{
    using Matrix = Eigen::SparseMatrix< double, Eigen::ColMajor, int >;

    template < typename Preconditioner >
    bool iterate( const Eigen::Map< const Matrix >& matrix,
        std::span< const double > rhs_values, std::span< double > x,
        const quarn::detail::LinearSolverSettings& settings,
        quarn::detail::LinearSolverReport& report )
    {
        // Eigen::Lower means only the lower triangle of the mapped matrix is read. compute builds
        // the preconditioner from it.
        Eigen::ConjugateGradient< Matrix, Eigen::Lower, Preconditioner > solver;
        solver.setTolerance( settings.cg_tolerance );
        solver.setMaxIterations(
            static_cast< Eigen::Index >( settings.cg_max_iterations ) );
        solver.compute( matrix );
        const auto size = matrix.rows();
        const Eigen::Map< const Eigen::VectorXd > rhs { rhs_values.data(),
            size };
        Eigen::Map< Eigen::VectorXd > solution { x.data(), size };
        // A copy, so the guess is not read from the same memory the result is written into.
        const Eigen::VectorXd start = solution;
        solution = solver.solveWithGuess( rhs, start );
        // Recorded whether or not the iteration converged. False is returned when the tolerance is
        // not reached within the iteration limit.
        report.iterations
            = static_cast< quarn::index_t >( solver.iterations() );
        return solver.info() == Eigen::Success;
    }
} // namespace

namespace quarn::detail
{
    bool solve_with_conjugate_gradient( NormalEquations& normal,
        std::span< const double > diagonal, std::span< double > x,
        const LinearSolverSettings& settings, CgPreconditioner preconditioner,
        LinearSolverReport& report, index_t dimension,
        std::vector< std::int32_t > positions, VertexBlocks vertex_blocks )
    {
        // The map below takes nb_unknowns as both dimensions and values.size() as the entry count.
        // The column starts and row indices must therefore describe a compressed square matrix
        // with int indices.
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
        // Eigen's iterations answer zero to a zero right-hand side, losing
        // the free directions of the starting values.
        const auto zero_rhs = std::all_of( normal.rhs.begin(), normal.rhs.end(),
            []( double value ) { return value == 0; } );
        // With a zero right-hand side, incomplete Cholesky is not used and the solve falls through
        // to the Jacobi iteration at the end.
        if ( preconditioner == CgPreconditioner::incomplete_cholesky
            && !zero_rhs )
        {
            // NaturalOrdering factorises in the matrix's own order, so no reordering is applied to
            // x or rhs.
            return iterate< Eigen::IncompleteCholesky< double, Eigen::Lower,
                Eigen::NaturalOrdering< int > > >(
                matrix, normal.rhs, x, settings, report );
        }
        if ( preconditioner == CgPreconditioner::multigrid
            || preconditioner == CgPreconditioner::vertex_multigrid )
        {
            // The vertex variant takes the block size and vertex count. The other takes the
            // dimension and the positions, which are moved because this copy is not used
            // afterwards.
            const auto outcome
                = preconditioner == CgPreconditioner::vertex_multigrid
                ? vertex_multigrid_conjugate_gradient( normal, x,
                    settings.cg_tolerance, settings.cg_max_iterations,
                    vertex_blocks.block_size, vertex_blocks.nb_vertices )
                : multigrid_conjugate_gradient( normal, x,
                    settings.cg_tolerance, settings.cg_max_iterations,
                    dimension, std::move( positions ) );
            report.iterations = outcome.iteration.iterations;
            report.multigrid_levels = outcome.nb_levels;
            report.preconditioner_seconds = outcome.setup_seconds;
            report.relative_residual = outcome.relative_residual;
            return outcome.iteration.converged;
        }
        // Reached by the Jacobi preconditioner and by incomplete Cholesky with a zero right-hand
        // side. Only the iteration count is reported here.
        const auto outcome = jacobi_conjugate_gradient(
            normal, x, settings.cg_tolerance, settings.cg_max_iterations );
        report.iterations = outcome.iterations;
        return outcome.converged;
    }
} // namespace quarn::detail
