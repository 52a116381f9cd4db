#pragma once

#include <string>
#include <utility>
#include <vector>

#include <corvane/model/brep.hpp>

#include "../parameterization/frame_field_parameterization_impl.hpp"
#include "../stage_clock.hpp"
#include "hexes_filter.hpp"
#include "quality_floor.hpp"

namespace quarn::detail
{
    // What each stage of an extraction did, for tools and benchmarks.
    struct ExtractionReport
    {
        // Hexahedra followed from the parametric cells, before any cleaning.
        index_t candidate_hexes { 0 };
        HexesFilterCounts first_filter;
        index_t filtered_hexes { 0 };
        // Added across the gaps along block boundaries, then the second
        // cleaning.
        index_t gap_hexes { 0 };
        HexesFilterCounts second_filter;
        // Columns along the wells, and the hexahedra they pushed aside.
        index_t well_hexes { 0 };
        index_t well_intersections { 0 };
        index_t final_hexes { 0 };
        // Left out of the model for a scaled Jacobian below the floor.
        index_t low_quality_hexes { 0 };
        StageSeconds stage_seconds;
    };

    // The hexahedral model; with a floor, the hexahedra whose scaled
    // Jacobian in the model is below it are left out (quality_floor.hpp).
    [[nodiscard]] BRep extract_elements(
        const detail::FrameFieldParameterizationImpl& parameterization,
        ExtractionReport* report = nullptr,
        double min_scaled_jacobian = NO_QUALITY_FLOOR );
} // namespace quarn::detail
