#pragma once

#include <corvane/mesh/solid_mesh.hpp>

namespace quarn
{
    // The scaled Jacobian of a prism (gmsh vertex order: a triangle, then the
    // triangle above it): the smallest, over its 6 corners, of the
    // determinant of the corner's three unit edge vectors in the right-handed
    // order of a positively oriented prism, divided by that of a right prism
    // on an equilateral triangle and capped at 1. 0 for a flat corner, below
    // 0 for an inverted one; a zero-length edge gives 0.
    [[nodiscard]] double prism_scaled_jacobian(
        const SolidMesh< 3 >& mesh, index_t prism );
} // namespace quarn
