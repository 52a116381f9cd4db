#pragma once

#include <corvane/basic/attribute.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>

namespace quarn::detail
{
    // Whether any facet of the tetrahedron is marked in the singularities
    // attribute: the parameterization is not consistent around it, so it
    // neither gets corner coordinates nor seeds or carries hexahedra. The
    // solid's facets must be enabled.
    [[nodiscard]] inline bool touches_singular_facet(
        const TetrahedralSolid< 3 >& solid,
        const ReadOnlyAttribute< bool >& singularities, index_t tetrahedron )
    {
        const auto& facets = solid.facets();
        for ( const auto& vertices :
            solid.polyhedron_facets_vertices( tetrahedron ) )
        {
            if ( singularities.value(
                     facets.facet_from_vertices( vertices ).value() ) )
            {
                return true;
            }
        }
        return false;
    }
} // namespace quarn::detail
