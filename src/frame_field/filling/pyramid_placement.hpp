#pragma once

#include <array>
#include <vector>

#include "cavity_model.hpp"

namespace quarn::detail
{
    struct PyramidPlacement
    {
        // Per quadrangle, its pyramid's apex (a new vertex).
        std::vector< index_t > apexes;
        // Quadrangles too warped for any apex to give positive corners
        // (their apex is NO_ID).
        std::vector< index_t > unplaceable;
        // Quadrangles whose pyramid cuts another face however low (their
        // apex is NO_ID).
        std::vector< index_t > cutting;
        index_t nb_lowered { 0 };
        // Pairs of quadrangles closing a sharp wedge, given one apex.
        index_t nb_shared { 0 };
    };

    // Apexes over the quadrangles (each given in the order whose right-hand
    // normal points into the cavity), at 0.4 times their mean side, lowered
    // step by step while the apex comes close to a face of the cavity
    // (`triangles` and the pyramids placed before) or a side of the pyramid
    // cuts one, so that no pyramid is flat or inverted and none cuts
    // another face. Pyramids that cut a face at every upright height are
    // listed and get no apex; their bases and sides no longer stand in the
    // way of the pyramids placed after them.
    [[nodiscard]] PyramidPlacement place_pyramids( CavityVertices& vertices,
        const std::vector< std::array< index_t, 4 > >& quadrangles,
        const std::vector< std::array< index_t, 3 > >& triangles );

    // Whether the highest apex place_pyramids tries on `quadrangle` gives a
    // pyramid with positive corners (lower ones are worse).
    [[nodiscard]] bool pyramid_fits( const std::vector< Coordinates >& points,
        const std::array< index_t, 4 >& quadrangle );

} // namespace quarn::detail
