#pragma once

#include <array>
#include <cstddef>

#include <corvane/basic/common.hpp>

namespace quarn::apps
{
    // Estimated peak memory, in bytes, of the implicit-function tools on a
    // grid of the given cells per axis with that many value points: a fixed
    // part plus costs per grid node, per node near the borders and per
    // point, measured as the peak resident set of runs from 1 to 100
    // million nodes (the constants and their measurements are in the
    // source; update them when the solvers' memory per node changes).
    // With `automatic_smoothing`, the cross-validation's solvers too.
    template < index_t dimension >
    [[nodiscard]] double implicit_peak_bytes(
        const std::array< index_t, dimension >& cells, std::size_t nb_points,
        bool automatic_smoothing );

    // The same for each process of quarn-implicit-mpi, when nb_processes
    // share the grid.
    template < index_t dimension >
    [[nodiscard]] double distributed_peak_bytes_per_process(
        const std::array< index_t, dimension >& cells, int nb_processes );
} // namespace quarn::apps
