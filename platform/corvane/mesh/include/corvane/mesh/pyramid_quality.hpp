#pragma once

#include <corvane/mesh/solid_mesh.hpp>

namespace quarn
{
    // The scaled Jacobian of a pyramid (gmsh vertex order: the quadrangle,
    // then the apex): the smallest, over the 4 corners of its base, of the
    // determinant of the corner's three unit edge vectors in the right-handed
    // order of a positively oriented pyramid, divided by that of a pyramid
    // with equilateral sides and capped at 1. 0 for a flat pyramid, below 0
    // for an inverted one; a zero-length edge gives 0.
    [[nodiscard]] double pyramid_scaled_jacobian(
        const SolidMesh< 3 >& mesh, index_t pyramid );
} // namespace quarn
