#pragma once

#include <span>
#include <vector>

namespace quarn::detail
{
    struct NormalEquations;

    // Adding relative · d_k (x_k - start_k)² to the least-squares objective,
    // d being the diagonal of the unregularised normal matrix, sets that
    // diagonal to (1 + relative) d and adds relative · d_k start_k to the
    // right-hand side. A zero d counts as 1, so that such an unknown stays
    // at its start. The matrix part:
    void regularize_diagonal( NormalEquations& normal,
        std::span< const double > diagonal, double relative );

    // ... and the right-hand side that goes with it.
    [[nodiscard]] std::vector< double > regularized_rhs(
        const NormalEquations& normal, std::span< const double > diagonal,
        std::span< const double > start, double relative );

    [[nodiscard]] std::vector< double > normal_diagonal(
        NormalEquations& normal );

    void restore_diagonal(
        NormalEquations& normal, std::span< const double > diagonal );
} // namespace quarn::detail
