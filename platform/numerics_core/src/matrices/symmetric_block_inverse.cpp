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
        const Eigen::LLT< Eigen::MatrixXd > cholesky { block };
        if ( cholesky.info() == Eigen::Success )
        {
            const Eigen::MatrixXd inverse
                = cholesky.solve( Eigen::MatrixXd::Identity( size, size ) );
            return 0.5 * ( inverse + inverse.transpose() );
        }
        const Eigen::SelfAdjointEigenSolver< Eigen::MatrixXd > eigen { block };
        const auto& eigenvalues = eigen.eigenvalues();
        const auto largest = size > 0 ? eigenvalues.cwiseAbs().maxCoeff() : 0.;
        Eigen::VectorXd inverse_eigenvalues( size );
        for ( Eigen::Index k = 0; k < size; k++ )
        {
            inverse_eigenvalues( k )
                = eigenvalues( k ) > PSEUDO_INVERSE_CUTOFF * largest
                ? 1. / eigenvalues( k )
                : 0.;
        }
        const Eigen::MatrixXd inverse = eigen.eigenvectors()
            * inverse_eigenvalues.asDiagonal()
            * eigen.eigenvectors().transpose();
        return 0.5 * ( inverse + inverse.transpose() );
    }
} // namespace quarn::detail
