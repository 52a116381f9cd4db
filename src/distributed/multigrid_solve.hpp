#pragma once

#include <span>

#include <petscdm.h>
#include <petscksp.h>

#include "distributed_curvature_minimization.hpp"

namespace quarn::detail
{
    // As many levels as halving every axis allows, each process keeping
    // enough vertices along each axis on the coarsest grid for its ghost
    // layers; `nb_slabs` counts the processes along each axis.
    [[nodiscard]] PetscInt multigrid_levels(
        std::span< const index_t > cells_number,
        std::span< const index_t > nb_slabs );

    // Conjugate gradients on the normal equations, preconditioned by
    // geometric multigrid on the layout's grid hierarchy with Galerkin
    // coarse operators; PETSc's command-line options override the choices.
    // Throws CorvaneException when the solve fails.
    [[nodiscard]] DistributedSolveReport solve_by_multigrid(
        MPI_Comm communicator, DM layout, PetscInt levels, Mat matrix, Vec rhs,
        Vec solution );
} // namespace quarn::detail
