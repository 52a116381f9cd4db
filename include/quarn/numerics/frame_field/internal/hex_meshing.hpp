#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <corvane/model/brep.hpp>

namespace quarn
{
    template < index_t dimension >
    class Metric;
} // namespace quarn

namespace quarn::internal
{
    // Stage name and wall-clock seconds, in the order the stages ran.
    using StageSeconds = std::vector< std::pair< std::string, double > >;

    // No floor: every hexahedron is kept, whatever its shape.
    inline constexpr double NO_QUALITY_FLOOR {
        -std::numeric_limits< double >::infinity()
    };

    // How many hexahedra a cleaning pass removed, by reason; an
    // intersection is a pair of cutting facets, so a hexahedron may count
    // more than once.
    struct HexesFilterCounts
    {
        index_t duplicates { 0 };
        index_t bad_hexes { 0 };
        index_t intersections { 0 };
    };

    // What each stage of an extraction did.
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

    // How far the pipeline goes: the cleaned hexahedra found from the
    // parametric cells only, or the whole hexahedral model.
    enum struct HexMeshingDepth : std::uint8_t
    {
        filtered_candidates,
        hexahedral_model
    };

    struct HexMeshingReport
    {
        index_t tetrahedra { 0 };
        index_t singular_facets { 0 };
        // Of which those around which the frames themselves do not match
        // up; the others are where the integer jumps do not close.
        index_t frame_singular_facets { 0 };
        ExtractionReport extraction;
        // Of the hexahedra the pipeline ends with.
        index_t hexahedra { 0 };
        double model_volume { 0 };
        double hexahedral_volume { 0 };
        double min_scaled_jacobian { 0 };
        double mean_scaled_jacobian { 0 };
        // The frame-field stages, then "extraction" for all of its own
        // (listed in extraction.stage_seconds).
        StageSeconds stage_seconds;

        [[nodiscard]] double covered_volume_share() const
        {
            return model_volume > 0 ? hexahedral_volume / model_volume : 0;
        }
    };

    struct HexMeshingResult
    {
        HexMeshingReport report;
        // With HexMeshingDepth::hexahedral_model only.
        std::optional< BRep > hexahedral_model;
    };

    // The library's main job in one call, for the project's tools, tests
    // and benchmarks: frame field of the model (whose block meshes it
    // conditions in place), smoothing along every line and surface,
    // parameterization at the metric's size, and the hexahedra, without
    // those whose scaled Jacobian in the model is below
    // `min_scaled_jacobian`. Logs each stage at info level.
    [[nodiscard]] HexMeshingResult mesh_with_hexahedra( BRep& model,
        const Metric< 3 >& metric, HexMeshingDepth depth,
        double min_scaled_jacobian = NO_QUALITY_FLOOR );
} // namespace quarn::internal
