#pragma once

#include <string>

#include <mpi.h>

#include "distributed_curvature_minimization.hpp"

namespace quarn::apps
{
    // Writes the function as a parallel VTK image: `<stem>_<rank>.vti` per
    // process beside the .pvti file, which rank 0 writes and which lists
    // them. Each piece holds the process's vertices and the layer after them
    // along each axis, so that neighbouring pieces share their faces and a
    // reader sees one image. Collective.
    template < index_t dimension >
    void write_parallel_image( MPI_Comm communicator,
        const DistributedCurvatureMinimization< dimension >& solver,
        const std::string& pvti_path, const std::string& attribute_name );
} // namespace quarn::apps
