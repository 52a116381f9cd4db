#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"

namespace quarn::detail
{
    // The lattice twice as coarse for the prolongation by tensor-product
    // quadratic B-splines (fine weights 1/4, 3/4, 3/4, 1/4 along each axis;
    // see SplineTransfer): the coarse functions have continuous slopes, so
    // that a curvature energy stays bounded on them (piecewise constant or
    // linear ones have unbounded curvature), and they reproduce the affine
    // functions. Only the coarse nodes that some unknown needs are kept, in
    // lattice order: their positions, dimension values each. Empty when the
    // positions are too spread out for a dense coarse index.
    [[nodiscard]] std::optional< std::vector< std::int32_t > >
    quadratic_spline_coarsening(
        index_t dimension, std::span< const std::int32_t > positions );
} // namespace quarn::detail
