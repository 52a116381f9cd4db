#pragma once

#include <string>
#include <utility>
#include <vector>

#include <corvane/model/brep.hpp>

#include "../parameterization/frame_field_parameterization_impl.hpp"
#include "../stage_clock.hpp"
#include "hexes_filter.hpp"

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
        StageSeconds stage_seconds;
    };

    [[nodiscard]] BRep extract_elements(
        const detail::FrameFieldParameterizationImpl& parameterization,
        ExtractionReport* report = nullptr );
} // namespace quarn::detail
