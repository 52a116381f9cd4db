#pragma once

#include <array>
#include <vector>

#include <quarn/numerics/frame_field/frame_field.hpp>

namespace quarn::detail
{
    // Bounds of the corrected element size, relative to the target size.
    inline constexpr double MIN_SCALE_CORRECTION { 0.65 };
    inline constexpr double MAX_SCALE_CORRECTION { 1.35 };

    // Per vertex and frame axis, the factor by which the element size along
    // that axis is stretched, within [MIN_SCALE_CORRECTION,
    // MAX_SCALE_CORRECTION].
    using AxisScales = std::vector< std::array< double, 3 > >;

    // With one size everywhere, the edge displacements of a curved field do
    // not add up to zero around triangles (around a cylinder's axis the cells
    // per turn would have to grow with the radius), and the periodic solve
    // answers with phase vortices that no hexahedron crosses. This finds a
    // smooth stretch of each frame axis that makes the displacements close
    // around the triangles whose frames match up, in one least-squares solve
    // of the linearised closure in the logarithm of the stretch (so that a
    // uniform stretch changes nothing), then clamps it to its bounds. All
    // factors are 1 when the displacements close already. The frames must
    // carry the inverse metric; the solid's facets and edges must be
    // enabled.
    [[nodiscard]] AxisScales compute_scale_correction(
        const FrameField& frame_field );

    // Divides each frame axis by its factor: the parametric step along it
    // then spans the stretched size.
    void apply_scale_correction(
        FrameField& frame_field, const AxisScales& scales );
} // namespace quarn::detail
