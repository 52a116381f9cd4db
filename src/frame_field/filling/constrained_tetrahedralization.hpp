#pragma once

#include <array>
#include <vector>

#include "cavity_model.hpp"

namespace quarn::detail
{
    // Tetrahedra filling the space that the closed triangulated surfaces
    // bound, keeping the triangles as they are (no point added on them);
    // the regions around `holes` (one point inside each) stay empty.
    // Points added inside join `vertices`. Tetrahedra are positively
    // oriented. Fails with CorvaneException when the surfaces cut each
    // other or the build has no tetrahedralization.
    [[nodiscard]] std::vector< std::array< index_t, 4 > > tetrahedralize_cavity(
        CavityVertices& vertices,
        const std::vector< std::array< index_t, 3 > >& triangles,
        const std::vector< Coordinates >& holes );
} // namespace quarn::detail
