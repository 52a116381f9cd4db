#pragma once

#include <array>
#include <span>
#include <vector>

#include <mpi.h>

#include <corvane/mesh/grid.hpp>

#include "distributed_curvature_minimization.hpp"

namespace quarn::detail
{
    // How the grid's vertices are split between processes: along each axis
    // the processes form slabs, slab s holding vertices starts[s] to
    // starts[s + 1] - 1; process ranks run fastest along axis 0.
    template < index_t dimension >
    struct ProcessSlabs
    {
        std::array< std::vector< index_t >, dimension > starts;

        [[nodiscard]] index_t slab( local_index_t axis, index_t vertex ) const;
        [[nodiscard]] int rank(
            const std::array< index_t, dimension >& slabs ) const;
    };

    template < index_t dimension >
    struct RoutedValuePoints
    {
        // Every point whose data rows touch a vertex of this process.
        std::vector< DistributedValuePoint< dimension > > touching;
        // Those whose closest vertex is this process's.
        std::vector< DistributedValuePoint< dimension > > owned;
    };

    // Sends each point inside the grid to every process owning one of the
    // vertices its data rows use: those lie within one step of the point's
    // closest vertex. Points arrive ordered by sending process, then in the
    // sender's order, so that the assembly is the same on every run.
    template < index_t dimension >
    [[nodiscard]] RoutedValuePoints< dimension > route_value_points(
        MPI_Comm communicator, const Grid< dimension >& grid,
        const ProcessSlabs< dimension >& slabs,
        std::span< const DistributedValuePoint< dimension > > points );
} // namespace quarn::detail
