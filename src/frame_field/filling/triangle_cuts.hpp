#pragma once

#include <array>
#include <vector>

#include "cavity_model.hpp"

namespace quarn::detail
{
    // Exact tests of triangles given by their corners in `points`: whether
    // two overlap or meet anywhere but along the edges and corners they
    // share (touching counts), or are folded onto each other on a shared
    // edge. TetGen's orientation predicate sets global bounds from the
    // extent of the coordinates: one test at a time, and every point it
    // sees within `extent` of the others on each axis.
    class TriangleCutTest
    {
    public:
        TriangleCutTest( const std::vector< Coordinates >& points, double extent );

        [[nodiscard]] bool cut( const std::array< index_t, 3 >& first,
            const std::array< index_t, 3 >& second ) const;

    private:
        const std::vector< Coordinates >& points_;
    };

    // The triangles that TetGen cannot take as the boundary of a domain, by
    // index, sorted: flat ones and those that cut another one. A grid keeps
    // the pairs tested local.
    [[nodiscard]] std::vector< index_t > cutting_triangles(
        const std::vector< Coordinates >& points,
        const std::vector< std::array< index_t, 3 > >& triangles );
} // namespace quarn::detail
