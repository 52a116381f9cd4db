#pragma once

#include <Eigen/Dense>

namespace quarn::detail
{
    // Inverse of a small symmetric positive semi-definite matrix, made
    // exactly symmetric; the pseudo-inverse when it is singular, leaving
    // out the eigenvalues below a tiny share of the largest.
    [[nodiscard]] Eigen::MatrixXd symmetric_block_inverse(
        const Eigen::MatrixXd& block );

    // Pseudo-inverse of a symmetric matrix from its eigenvalues, those below
    // `cutoff` times the largest magnitude counting as zero.
    [[nodiscard]] Eigen::MatrixXd symmetric_pseudo_inverse(
        const Eigen::MatrixXd& matrix, double cutoff );
} // namespace quarn::detail
