#pragma once

#include <array>
#include <string>
#include <vector>

#include "cavity_model.hpp"

namespace quarn::detail
{
    struct CavityTetrahedralization
    {
        // Positively oriented.
        std::vector< std::array< index_t, 4 > > tetrahedra;
        // Empty on success.
        std::string failure;
        // When the surfaces cut each other or leave a gap: the triangles
        // involved, by their index in the input.
        std::vector< index_t > intersecting;
    };

    // Tetrahedra filling the space that the closed triangulated surfaces
    // bound, keeping the triangles as they are (no point added on them);
    // the regions around `holes` (one point inside each) stay empty.
    // Points added inside join `vertices`. Fails with CorvaneException only
    // when the build has no tetrahedralization.
    [[nodiscard]] CavityTetrahedralization tetrahedralize_cavity(
        CavityVertices& vertices,
        const std::vector< std::array< index_t, 3 > >& triangles,
        const std::vector< Coordinates >& holes );
} // namespace quarn::detail
