#pragma once

#include <absl/types/span.h>

#include <corvane/geometry/frame.hpp>
#include <quarn/numerics/frame_field/internal/hex_meshing.hpp>

#include "hexes.hpp"

namespace quarn::detail
{
    using internal::HexesFilterCounts;

    // The cleaning pass run after each stage that adds hexahedra. It fuses
    // the vertices closer than the tolerance, then removes hexahedra that
    // duplicate an earlier one, hexahedra with a facet angle outside about
    // [53°, 127°] (or a collapsed facet edge), and hexahedra whose border
    // facets cut another border facet. The mesh is replaced by the result,
    // with its adjacencies computed, and both block maps follow the new
    // numbering. Logs one "[HexesFilter] Removed ..." trace line per reason.
    HexesFilterCounts filter_hexes(
        Hexes& hexes, const Frame< 3 >& tolerance_frame );

    // Gives the well hexahedra priority: fuses the vertices, then wherever a
    // facet of a well hexahedron cuts a facet of another hexahedron, the
    // other one goes. `well_hexes` are indices of `hexes.mesh` as given.
    // Without well hexahedra the mesh keeps its elements and vertices, but
    // its adjacencies are cleared. Returns the intersections found.
    index_t filter_well_intersections( Hexes& hexes,
        const Frame< 3 >& tolerance_frame,
        absl::Span< const index_t > well_hexes );
} // namespace quarn::detail
