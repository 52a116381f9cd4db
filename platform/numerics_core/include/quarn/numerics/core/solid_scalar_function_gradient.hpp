#pragma once

#include <string>
#include <string_view>

#include <corvane/mesh/solid_mesh.hpp>

namespace quarn
{
    // The gradient of a scalar field given by its values at the vertices
    // (the double vertex attribute `attribute_name`), estimated at each
    // vertex as the volume-weighted mean of the gradients of the linear
    // interpolants on the tetrahedra around it. Other polyhedra and flat
    // tetrahedra take no part; a vertex that none of the others touches gets
    // (0, 0, 0).
    //
    // The result goes into the vertex attribute
    // "<attribute_name>_gradient" of Vector< 3 >, found or created and
    // wholly overwritten, whose name is returned. A missing attribute or one
    // that does not hold doubles is an error.
    std::string compute_solid_scalar_function_gradient(
        const SolidMesh< 3 >& mesh, std::string_view attribute_name );
} // namespace quarn
