#pragma once

#include <array>
#include <string_view>

#include <corvane/basic/attribute.hpp>
#include <corvane/geometry/point.hpp>

namespace quarn
{
    class FrameField;
} // namespace quarn

namespace quarn::internal
{
    // Parametric coordinates of a tetrahedron's four corners, in the order
    // of its vertices, all in the frame axes of its vertex 0.
    using TetrahedronCorners = std::array< Point< 3 >, 4 >;

    // Where the parameterization keeps its result on the frame field's
    // solid: corners per tetrahedron, singularities per facet.
    inline constexpr std::string_view PARAMETERIZATION_CORNERS_ATTRIBUTE
        = "Frame Parameterization at corners";
    inline constexpr std::string_view PARAMETERIZATION_SINGULARITIES_ATTRIBUTE
        = "Frame Parameterization Singularities";

    // How many hexahedra the first extraction stage follows from the
    // parametric cells of these corners, before any cleaning; for the
    // benchmark of that stage on corners of its own. The solid's facets
    // must be enabled.
    [[nodiscard]] index_t count_hex_candidates( const FrameField& frame_field,
        const ReadOnlyAttribute< TetrahedronCorners >& corners,
        const ReadOnlyAttribute< bool >& singularities );
} // namespace quarn::internal
