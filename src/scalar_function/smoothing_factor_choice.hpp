#pragma once

#include <vector>

#include <quarn/numerics/scalar_function/computation_grid.hpp>
#include <quarn/numerics/scalar_function/curvature_weighting.hpp>
#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>

namespace quarn::detail
{
    // What the trial solves must share with the solve they choose for.
    struct SmoothingSolveSettings
    {
        CurvatureWeighting weighting;
        bool orientation_data_used;
        bool gradient_magnitude_used;
    };

    struct SmoothingChoiceResult
    {
        double factor;
        // Node values of the grid solved near that factor, from which the
        // final solve starts; empty when the trials ran on a coarser grid.
        std::vector< double > start;
    };

    // The smoothing factor, in the given weighting, that predicts held-out
    // value points best: k-fold cross-validation over a ladder of unit-free
    // factors, each trial solved loosely and warm-started from the nearest
    // factor's solution, on the grid coarsened by two until the trials cost
    // about one solve of the grid itself. Factor 1 with fewer than 10 value
    // points.
    template < index_t dimension >
    [[nodiscard]] SmoothingChoiceResult choose_smoothing_factor(
        const ComputationGrid< dimension >& grid,
        const DataConstraintsManager< dimension >& data,
        const SmoothingSolveSettings& settings );
} // namespace quarn::detail
