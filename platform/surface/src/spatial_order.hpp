#pragma once

#include <vector>

#include <corvane/basic/common.hpp>
#include <corvane/mesh/triangulated_surface.hpp>

namespace quarn::detail
{
    // The rank of each vertex along a Z-order curve through the surface's
    // bounding box. Vertices close in space get close ranks, so that the
    // arrays a large solve indexes by vertex stay in cache whatever order
    // the mesher numbered them in. Vertices in one cell of the curve keep
    // their relative order.
    [[nodiscard]] std::vector< index_t > spatial_ranks(
        const TriangulatedSurface< 3 >& surface );
} // namespace quarn::detail
