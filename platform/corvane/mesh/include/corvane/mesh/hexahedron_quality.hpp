#pragma once

#include <array>

#include <corvane/geometry/point.hpp>
#include <corvane/mesh/solid_mesh.hpp>

namespace quarn
{
    // The scaled Jacobian of a hexahedron: the smallest, over its 8 corners,
    // of the determinant of the corner's three unit edge vectors taken in
    // the right-handed order of a positively oriented hexahedron. 1 for a
    // rectangular box, 0 or below for a degenerate or inverted corner; a
    // zero-length edge gives 0.
    [[nodiscard]] double hexahedron_scaled_jacobian(
        const SolidMesh< 3 >& mesh, index_t hexahedron );

    // The same for a hexahedron given by its 8 corner points, in hexahedron
    // vertex order.
    [[nodiscard]] double hexahedron_scaled_jacobian(
        const std::array< Point< 3 >, 8 >& corners );
} // namespace quarn
