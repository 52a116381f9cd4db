#pragma once

#include <cstdint>
#include <vector>

#include <corvane/basic/common.hpp>
#include <corvane/mesh/triangulated_surface.hpp>

namespace quarn::detail
{
    // How the triangles of a topological disk fit together, worked out from
    // their vertices alone (the surface's stored adjacencies may be missing).
    struct DiskTopology
    {
        // Per triangle: whether its vertex order runs against that of
        // triangle 0, so that reading it backwards orients the disk.
        std::vector< std::uint8_t > reversed;
        // The boundary vertices in loop order.
        std::vector< index_t > boundary;
    };

    // Throws a CorvaneException naming `operation` and the fault when the
    // surface is not a topological disk: empty, a triangle using a vertex
    // twice, an edge shared by more than two triangles, a vertex whose
    // triangles form several fans, several pieces, not orientable, closed,
    // several boundary loops, or handles. Vertices in no triangle are
    // ignored.
    [[nodiscard]] DiskTopology compute_disk_topology(
        const TriangulatedSurface< 3 >& surface, std::string_view operation );
} // namespace quarn::detail
