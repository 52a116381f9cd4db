#pragma once

#include <array>

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/tetrahedron.hpp>

namespace quarn
{
    // Weights w, summing to 1, with sum_j w_j vertex_j standing for `point`.
    //
    // On a tetrahedron with volume they are the usual barycentric
    // coordinates, negative outside: a point just outside extrapolates
    // smoothly. On a flat one (volume negligible next to the cube of its
    // longest edge) they are the coordinates of the tetrahedron's point
    // closest to `point`, taken on one facet or edge with 0 for the other
    // vertices, and 1/4 each when all four vertices coincide: always
    // finite, where the usual formula would divide by zero.
    [[nodiscard]] std::array< double, 4 >
    safe_tetrahedron_barycentric_coordinates(
        const Point< 3 >& point, const Tetrahedron& tetrahedron );
} // namespace quarn
