#pragma once

#include <span>
#include <vector>

namespace quarn::detail
{
    struct NormalEquations;

    // Adds relative · d_k (x_k - start_k)² to the least-squares objective,
    // d being the diagonal of the unregularised normal matrix: sets that
    // diagonal to (1 + relative) d and returns the matching right-hand side.
    // A zero d counts as 1, so that such an unknown stays at its start.
    [[nodiscard]] std::vector< double > regularize( NormalEquations& normal,
        std::span< const double > diagonal, std::span< const double > start,
        double relative );

    [[nodiscard]] std::vector< double > normal_diagonal(
        NormalEquations& normal );

    void restore_diagonal(
        NormalEquations& normal, std::span< const double > diagonal );
} // namespace quarn::detail
