#pragma once

#include <array>

#include <corvane/basic/common.hpp>
#include <corvane/geometry/bounding_box.hpp>

#include "implicit_options.hpp"

namespace quarn::apps
{
    // A regular grid as plain numbers (processes can share them).
    template < index_t dimension >
    struct ImplicitGrid
    {
        std::array< double, dimension > origin {};
        std::array< index_t, dimension > cells {};
        std::array< double, dimension > lengths {};
    };

    // The grid of the implicit-function tools: the data's box widened on
    // every side by the margin (a share of its longest side), centred on the
    // data, with square or cubic cells of --cell-size, or of the widened
    // longest side over --cells (64 in 3D, 256 in 2D). With coarsest_cells,
    // each cell count is rounded up to a multiple of the power of two that
    // halves the longest axis down to at most that many cells, as multigrid
    // needs. Throws InputError when the points coincide and no cell size is
    // given, or when the grid would have more than max_vertices nodes.
    template < index_t dimension >
    [[nodiscard]] ImplicitGrid< dimension > choose_implicit_grid(
        const ImplicitOptions& options, const BoundingBox< dimension >& box,
        double max_vertices, index_t coarsest_cells = 0 );
} // namespace quarn::apps
