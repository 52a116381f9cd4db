#pragma once

#include <optional>

#include "matrices/sparse_rows.hpp"

namespace quarn::detail
{
    // The coarse level of the aggregation multigrid: greedy aggregates of
    // the unknowns strongly coupled by the matrix, with their indicator
    // smoothed into the prolongation. Empty when the aggregates would keep
    // more than max_ratio of the unknowns: such a level is not worth its
    // cost.
    [[nodiscard]] std::optional< SparseRows > aggregation_prolongation(
        const SparseRows& matrix, double max_ratio );
} // namespace quarn::detail
