#pragma once

#include <array>
#include <vector>

#include "cavity_model.hpp"

namespace quarn::detail
{
    struct PyramidPlacement
    {
        // Per quadrangle, its pyramid's apex (a new vertex) and the step
        // of height it got (0 the highest).
        std::vector< index_t > apexes;
        std::vector< local_index_t > steps;
        // Quadrangles too warped for any apex to give positive corners.
        std::vector< index_t > unplaceable;
        index_t nb_lowered { 0 };
        // Pairs of quadrangles closing a sharp wedge, given one apex.
        index_t nb_shared { 0 };
    };

    // Apexes over the quadrangles (each given in the order whose right-hand
    // normal points into the cavity), at 0.4 times their mean side, lowered
    // step by step while the apex comes close to a face of the cavity
    // (`triangles` and the pyramids placed before) or a side edge of the
    // pyramid would pass through one, so that no pyramid is flat or
    // inverted and none cuts another face. A quadrangle starts at step
    // `first_steps[q]` when given (a retry after its pyramid cut another
    // one).
    [[nodiscard]] PyramidPlacement place_pyramids( CavityVertices& vertices,
        const std::vector< std::array< index_t, 4 > >& quadrangles,
        const std::vector< std::array< index_t, 3 > >& triangles,
        const std::vector< local_index_t >& first_steps = {} );

    // Whether the highest apex place_pyramids tries on `quadrangle` gives a
    // pyramid with positive corners (lower ones are worse).
    [[nodiscard]] bool pyramid_fits( const std::vector< Coordinates >& points,
        const std::array< index_t, 4 >& quadrangle );

    // How many steps of height place_pyramids has.
    [[nodiscard]] local_index_t nb_pyramid_steps();
} // namespace quarn::detail
