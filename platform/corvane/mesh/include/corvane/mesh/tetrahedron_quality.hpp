#pragma once

#include <corvane/mesh/solid_mesh.hpp>

namespace quarn
{
    // The scaled Jacobian of a tetrahedron: the smallest, over its 4
    // corners, of the determinant of the corner's three unit edge vectors in
    // the right-handed order of a positively oriented tetrahedron, times the
    // square root of 2 so that a regular tetrahedron has 1. 0 for a flat
    // one, below 0 for an inverted one; a zero-length edge gives 0.
    [[nodiscard]] double tetrahedron_scaled_jacobian(
        const SolidMesh< 3 >& mesh, index_t tetrahedron );
} // namespace quarn
