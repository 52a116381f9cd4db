/*
 * Inverts small symmetric blocks by Cholesky, falling back to an eigenvalue pseudo-inverse when
 * the factorisation fails. The pseudo-inverse sets to zero every eigenvalue at or below cutoff
 * times the largest magnitude, negative ones included, and rebuilds the matrix from the
 * eigenvectors.
 */
#include "matrices/symmetric_block_inverse.hpp"

namespace
{
    constexpr double PSEUDO_INVERSE_CUTOFF = 1e-12;
} // namespace

namespace quarn::detail
{
    Eigen::MatrixXd symmetric_block_inverse( const Eigen::MatrixXd& block )
    {
        const auto size = block.rows();
        // Success means the block factorised as positive definite. Solving against the identity
        // then yields the inverse column by column.
        const Eigen::LLT< Eigen::MatrixXd > cholesky { block };
        const Eigen::MatrixXd inverse = cholesky.info() == Eigen::Success
            ? Eigen::MatrixXd { cholesky.solve(
                Eigen::MatrixXd::Identity( size, size ) ) }
            : symmetric_pseudo_inverse( block, PSEUDO_INVERSE_CUTOFF );
        // Averaging with the transpose removes the asymmetry left by rounding.
        return 0.5 * ( inverse + inverse.transpose() );
    }

    Eigen::MatrixXd symmetric_pseudo_inverse(
        const Eigen::MatrixXd& matrix, double cutoff )
    {
        const auto size = matrix.rows();
        const Eigen::SelfAdjointEigenSolver< Eigen::MatrixXd > eigen { matrix };
        const auto& eigenvalues = eigen.eigenvalues();
        // An empty matrix gives largest 0 and an empty loop, so the result is 0 by 0.
        const auto largest = size > 0 ? eigenvalues.cwiseAbs().maxCoeff() : 0.;
        Eigen::VectorXd inverse_eigenvalues( size );
        for ( Eigen::Index k = 0; k < size; k++ )
        {
            // The test is signed, so negative eigenvalues are dropped too. Example: with
            // eigenvalues 1e-14 and 2 and a cutoff of 1e-12, the threshold is 2e-12, so only 2 is
            // inverted.
            inverse_eigenvalues( k ) = eigenvalues( k ) > cutoff * largest
                ? 1. / eigenvalues( k )
                : 0.;
        }
        return eigen.eigenvectors() * inverse_eigenvalues.asDiagonal()
            * eigen.eigenvectors().transpose();
    }
} // namespace quarn::detail
