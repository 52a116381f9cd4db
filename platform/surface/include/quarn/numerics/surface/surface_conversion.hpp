#pragma once

#include <memory>
#include <string_view>

#include <corvane/mesh/triangulated_surface.hpp>

namespace quarn
{
    // A new 2D surface with the same vertices and triangles as `surface`,
    // in the same order, whose points are the values of the surface's
    // Point< 2 > vertex attribute `name` (a flattening such as
    // compute_LSCM_parameterization writes). A missing attribute, or one of
    // another value type, is a CorvaneException.
    [[nodiscard]] std::unique_ptr< TriangulatedSurface< 2 > >
    convert_surface3d_into_2d(
        const TriangulatedSurface< 3 >& surface, std::string_view name );
} // namespace quarn
