#pragma once

#include <array>

#include <petscsys.h>

#include <corvane/basic/common.hpp>

namespace quarn::detail
{
    // How many processes share each axis of a grid of `nb_vertices` per
    // axis (1 past the dimension): the split whose boxes have the smallest
    // faces, every process keeping at least `min_width` vertices along each
    // axis, as PETSc's ghost layers need. Every process computes the same,
    // so a grid too small for the processes throws CorvaneException on all
    // of them rather than failing in PETSc on some.
    [[nodiscard]] std::array< PetscInt, 3 > process_grid( int nb_processes,
        local_index_t dimension, const std::array< PetscInt, 3 >& nb_vertices,
        PetscInt min_width );
} // namespace quarn::detail
