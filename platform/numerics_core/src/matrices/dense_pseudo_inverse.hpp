#pragma once

#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"

namespace quarn::detail
{
    // Pseudo-inverse of a small symmetric positive semi-definite matrix
    // scaled by its diagonal, D^-½ (D^-½ M D^-½)⁺ D^-½, dense by rows: its
    // corrections are orthogonal to the free directions in the inner
    // product of the diagonal, as those of a Jacobi-like smoother are.
    // Eigenvalues of the scaled matrix below a tiny share of the largest
    // count as free directions.
    [[nodiscard]] std::vector< double > diagonally_scaled_pseudo_inverse(
        const SparseRows& matrix, std::span< const double > inverse_diagonal );

    // solution = inverse rhs, inverse being dense by rows.
    void multiply_dense( std::span< const double > inverse,
        std::span< const double > rhs, std::span< double > solution );
} // namespace quarn::detail
