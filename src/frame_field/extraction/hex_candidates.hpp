#pragma once

#include <array>
#include <optional>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/uuid.hpp>
#include <corvane/geometry/point.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>

#include "../parameterization/parametric_charts.hpp"
#include "hexes.hpp"

namespace quarn::detail
{
    // One hexahedron per integer cell of parametric space that can be
    // followed through the solid from a tetrahedron without singular facet
    // whose parametric image holds (within 0.05) the cell's centre. Every
    // hexahedron has 8 vertices of its own and belongs to its seed's block;
    // a cell reached from several seeds comes out once per seed, in seed
    // order. The solid's facets must be enabled.
    [[nodiscard]] Hexes extract_hex_candidates( const FrameField& frame_field,
        const ReadOnlyAttribute< TetrahedronCorners >& corners,
        const ReadOnlyAttribute< bool >& singularities );

    // The world positions of the 8 corners of the cell centred at
    // `cell_center` in the chart of `tetrahedron`, in hexahedron vertex
    // order, found in tetrahedra of `block` reached across the facets the
    // cell touches, tetrahedra next to a singular facet left aside. Nothing
    // when a corner is not found there, when a facet on the way is
    // degenerate in parametric space, or when the walk met a singular
    // tetrahedron and the cell's scaled Jacobian is below
    // MIN_SCALED_JACOBIAN_NEAR_SINGULARITY.
    [[nodiscard]] std::optional< std::array< Point< 3 >, 8 > >
    locate_cell_corners( const FrameField& frame_field,
        const ReadOnlyAttribute< TetrahedronCorners >& corners,
        const ReadOnlyAttribute< bool >& singularities, index_t tetrahedron,
        const uuid& block, const Point< 3 >& cell_center );
} // namespace quarn::detail
