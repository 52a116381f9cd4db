/*
 * Computes an Eigen incomplete Cholesky factor directly on the normal matrix's compressed-column
 * arrays and applies it as a triangular solve, while products by the matrix go through
 * SymmetricProduct.
 */
#include "iterative/incomplete_cholesky_preconditioner.hpp"

#include "assembly/normal_equations.hpp"

namespace quarn::detail
{
    IncompleteCholeskyPreconditioner::IncompleteCholeskyPreconditioner(
        const NormalEquations& normal )
        : product_ { normal }
    {
        using Matrix = Eigen::SparseMatrix< double, Eigen::ColMajor, int >;
        // The map reads the outer starts, inner indices and values of the lower half in place; the
        // factor is computed once, and valid() reports its outcome.
        const auto size = static_cast< Eigen::Index >( normal.nb_unknowns );
        // Binds to the normal arrays without copying them.
        const Eigen::Map< const Matrix > matrix { size, size,
            static_cast< Eigen::Index >( normal.values.size() ),
            normal.column_starts.data(), normal.row_indices.data(),
            normal.values.data() };
        factor_.compute( matrix );
    }

    void IncompleteCholeskyPreconditioner::apply(
        std::span< const double > r, std::span< double > z ) const
    {
        // z must have the size of r; the solve writes straight into it through the map.
        const auto size = static_cast< Eigen::Index >( r.size() );
        const Eigen::Map< const Eigen::VectorXd > residual { r.data(), size };
        Eigen::Map< Eigen::VectorXd > { z.data(), size }
        = factor_.solve( residual );
    }
} // namespace quarn::detail
