#pragma once

#include <corvane/basic/attribute.hpp>
#include <corvane/geometry/nn_search.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>
#include <quarn/numerics/frame_field/internal/hex_candidates.hpp>

namespace quarn
{
    class FrameField;
    template < index_t dimension >
    class Metric;

    using internal::PARAMETERIZATION_CORNERS_ATTRIBUTE;
    using internal::PARAMETERIZATION_SINGULARITIES_ATTRIBUTE;
    using internal::TetrahedronCorners;

    namespace detail
    {
        // What a computed parameterization hands on to the extraction, which
        // reads it and never goes back to the parameterization itself.
        struct ParametricCharts
        {
            // Scaled by the inverse metric; the extraction scales it back.
            FrameField& frame_field;
            const Metric< 3 >& metric;
            // Per tetrahedron of the frame field's solid.
            const ReadOnlyAttribute< TetrahedronCorners >& corners;
            // Per facet: whether the parameterization is not consistent
            // around it.
            const ReadOnlyAttribute< bool >& singularities;
            // Over the points of the solid's vertices, in vertex order.
            const NNSearch< 3 >& vertex_search;
        };

        // Whether any facet of the tetrahedron is marked in the singularities
        // attribute: the parameterization is not consistent around it, so it
        // neither gets corner coordinates nor seeds or carries hexahedra. The
        // solid's facets must be enabled.
        [[nodiscard]] inline bool touches_singular_facet(
            const TetrahedralSolid< 3 >& solid,
            const ReadOnlyAttribute< bool >& singularities,
            index_t tetrahedron )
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
    } // namespace detail
} // namespace quarn
