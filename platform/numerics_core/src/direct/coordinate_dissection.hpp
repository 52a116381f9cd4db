#pragma once

#include <array>
#include <span>
#include <vector>

namespace quarn::detail
{
    // Nested dissection of a mesh's graph by the coordinates of its nodes:
    // each part is split at the median of the axis whose cut crosses the
    // fewest edges, and the nodes of one side along the cut separate the two
    // halves. On a surface it orders as well as graph partitioning for a
    // tenth of the time.
    struct CoordinateDissection
    {
        // The part of every node: leaves and separators, numbered so that
        // each separator comes after the parts it separates. Eliminating by
        // increasing part keeps the fill of the dissection (the constraint
        // sets of a constrained minimum-degree order).
        std::vector< int > part;
        int nb_parts { 0 };
        // The parts below the first cut's left side, then its right side's
        // up to nb_parts - 1, the first separator (a single part when the
        // graph is too small to cut).
        int nb_left_parts { 0 };
    };

    // The graph is a symmetric pattern given by its lower half (compressed
    // by column, the diagonal allowed), one point per node.
    [[nodiscard]] CoordinateDissection dissect_by_coordinates(
        std::span< const int > column_starts,
        std::span< const int > row_indices,
        std::span< const std::array< double, 3 > > points );
} // namespace quarn::detail
