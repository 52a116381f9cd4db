#pragma once

#include <corvane/model/brep.hpp>
#include <quarn/numerics/frame_field/internal/hex_meshing.hpp>

#include "parameterization/parametric_charts.hpp"

namespace quarn::detail
{
    using internal::ExtractionReport;

    // The extraction stages of the hex-meshing pipeline (hex_pipeline.cpp
    // lists them in order) on a computed parameterization: the hexahedral
    // model, without the hexahedra whose scaled Jacobian in the model is
    // below the floor (quality_floor.hpp). Leaves the frame field scaled by
    // the metric and writes the cleaned hexahedra to a debug file in the
    // working directory.
    [[nodiscard]] BRep extract_elements( const ParametricCharts& charts,
        ExtractionReport* report = nullptr,
        double min_scaled_jacobian = internal::NO_QUALITY_FLOOR );
} // namespace quarn::detail
