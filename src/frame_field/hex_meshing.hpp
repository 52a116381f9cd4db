#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <corvane/model/brep.hpp>
#include <quarn/common/metric/metric.hpp>

#include "extraction/element_extraction.hpp"

namespace quarn::detail
{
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

    // The library's main job in one call, for tools, tests and benchmarks:
    // frame field of the model (whose block meshes it conditions in place),
    // smoothing along every line and surface, parameterization at the
    // metric's size, and the hexahedra, without those whose scaled Jacobian
    // in the model is below `min_scaled_jacobian`. Logs each stage at info
    // level.
    [[nodiscard]] HexMeshingResult mesh_with_hexahedra( BRep& model,
        const Metric< 3 >& metric, HexMeshingDepth depth,
        double min_scaled_jacobian = NO_QUALITY_FLOOR );
} // namespace quarn::detail
