#pragma once

#include <cmath>

#include <corvane/basic/attribute.hpp>
#include <corvane/geometry/frame_transform.hpp>
#include <corvane/mesh/tetrahedral_solid.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>

namespace quarn::detail
{
    // Whether the axis matchings around the facet compose to the identity.
    // Around the other facets a singular line of the frame field turns the
    // axes, and no parameterization can be consistent.
    [[nodiscard]] inline bool frames_match_around_facet(
        const FrameField& frame_field, const PolyhedronFacetVertices& vertices )
    {
        // Within this of the identity.
        constexpr double TOLERANCE { 1e-6 };
        Frame< 3 > composed;
        for ( std::size_t i = 0; i < 3; ++i )
        {
            const FrameTransform< 3 > transform {
                frame_field.frame( vertices[i] ),
                frame_field.frame( vertices[( i + 1 ) % 3] )
            };
            composed = transform.apply( composed );
        }
        for ( local_index_t axis = 0; axis < 3; ++axis )
        {
            if ( std::abs( composed.direction( axis ).value( axis ) - 1. )
                > TOLERANCE )
            {
                return false;
            }
        }
        return true;
    }
} // namespace quarn::detail
