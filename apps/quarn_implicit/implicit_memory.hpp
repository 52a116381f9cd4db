#pragma once

#include <array>

#include <corvane/basic/common.hpp>

namespace quarn::apps
{
    // Estimated peak memory, in bytes, of the implicit-function tools on a
    // grid of the given cells per axis: a fixed part plus a cost per grid
    // node, measured as the peak resident set of runs from 1 to 8 million
    // nodes (the constants and their measurements are in the source; update
    // them when the solvers' memory per node changes).
    // With `automatic_smoothing`, the cross-validation's solvers too.
    template < index_t dimension >
    [[nodiscard]] double implicit_peak_bytes(
        const std::array< index_t, dimension >& cells,
        bool automatic_smoothing );

    // The same for each process of quarn-implicit-mpi, when nb_processes
    // share the grid.
    template < index_t dimension >
    [[nodiscard]] double distributed_peak_bytes_per_process(
        const std::array< index_t, dimension >& cells, int nb_processes );
} // namespace quarn::apps
