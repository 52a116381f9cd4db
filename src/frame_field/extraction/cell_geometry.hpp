#pragma once

#include <array>

#include <absl/container/inlined_vector.h>

#include <corvane/geometry/point.hpp>

#include "../parameterization/parametric_charts.hpp"

namespace quarn::detail
{
    // How far outside a tetrahedron's parametric image a cell centre or a
    // cell corner may lie and still count as in it: the images of
    // neighbouring tetrahedra only meet up to rounding.
    inline constexpr double NEAR_CELL_DISTANCE { 0.05 };

    // A tetrahedron's parametric image is about as many cells wide as its
    // edges are sizes long; past these bounds the size cannot be resolved
    // by the tetrahedra and the cell loops would never end in practice.
    inline constexpr double MAX_CELLS_PER_TETRAHEDRON { 32768 };
    inline constexpr double MAX_CELL_INDEX { 1e12 };

    // A cell whose walk met a tetrahedron next to a singular facet is kept
    // only with a scaled Jacobian at least this large: positive at every
    // corner and within the quality asked of the hexahedra.
    inline constexpr double MIN_SCALED_JACOBIAN_NEAR_SINGULARITY { 0.5 };

    // Eight points in hexahedron vertex order.
    using CellCorners = std::array< Point< 3 >, 8 >;

    // The corners of the unit cell centred at `center`, in hexahedron vertex
    // order: the bottom face (third coordinate - 1/2) counter-clockwise
    // from the lowest corner, then the top face in the same order.
    [[nodiscard]] inline CellCorners cell_corner_points(
        const Point< 3 >& center )
    {
        constexpr std::array< std::array< double, 3 >, 8 > OFFSETS { {
            { -0.5, -0.5, -0.5 },
            { 0.5, -0.5, -0.5 },
            { 0.5, 0.5, -0.5 },
            { -0.5, 0.5, -0.5 },
            { -0.5, -0.5, 0.5 },
            { 0.5, -0.5, 0.5 },
            { 0.5, 0.5, 0.5 },
            { -0.5, 0.5, 0.5 },
        } };
        CellCorners corners;
        for ( local_index_t corner = 0; corner < 8; corner++ )
        {
            corners[corner] = center + Point< 3 > { OFFSETS[corner] };
        }
        return corners;
    }

    // The centres of the unit cells of parametric space within
    // NEAR_CELL_DISTANCE of the tetrahedron, among the cells between the
    // floors and the ceilings of its corners, by increasing x, then y, then
    // z. A corner that is not finite, or a box of more than
    // MAX_CELLS_PER_TETRAHEDRON cells or beyond MAX_CELL_INDEX, raises a
    // CorvaneException.
    [[nodiscard]] absl::InlinedVector< Point< 3 >, 8 > candidate_cell_centers(
        const TetrahedronCorners& parametric );
} // namespace quarn::detail
