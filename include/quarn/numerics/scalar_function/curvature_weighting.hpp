#pragma once

#include <cstdint>

namespace quarn
{
    // How the weight of the curvature equations is set before the smoothing
    // factor scales it.
    enum struct CurvatureWeighting : std::uint8_t
    {
        // sqrt( cell size ) times a weight that falls from 1 to 0.04 as the
        // curvature equations per value point grow: the same factor smooths
        // more or less with the unit of length and the grid's resolution.
        equation_count,
        // The mean squared data misfit against the squared curvature
        // integrated over the grid, made dimensionless by the grid's extent:
        // the same points in any unit of length, on any resolution and with
        // any value range, give the same function up to the grid's own
        // resolution for the same factor.
        unit_free
    };

    // Marks the automatic choice of the smoothing factor (see
    // FDMCurvatureMinimization::set_smoothing_factor).
    enum struct SmoothingChoice : std::uint8_t
    {
        automatic
    };
} // namespace quarn
