#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"
#include "multigrid/lattice_rows.hpp"
#include "matrices/symmetric_rows.hpp"

namespace quarn::detail
{
    class SplineTransfer;
    class StencilNormalMatrix;

    // The half product of SymmetricRows::upper_galerkin_product for the
    // quadratic-spline prolongation of a SplineTransfer: each
    // coarse row gathers R U into a dense box of fine lattice nodes and
    // applies the prolongation one axis at a time (two weights per fine
    // node and axis), instead of its eight tensor weights per fine node
    // through a sparse accumulator. Empty when the matrix couples nodes too
    // far apart on the lattice for a small box.
    template < typename Matrix >
    [[nodiscard]] std::optional< SparseRows > lattice_upper_galerkin_product(
        const Matrix& matrix, double diagonal_factor, index_t dimension,
        const SplineTransfer& transfer,
        std::span< const std::int32_t > coarse_positions );

    // The Galerkin product of a stencil matrix or lattice rows, from their
    // whole rows, stored straight as its upper half: no half product of the
    // whole coarse couplings beside it, which took twice the coarse
    // matrix's memory.
    template < typename Matrix >
    [[nodiscard]] std::optional< SymmetricRows >
    lattice_symmetric_galerkin_product( const Matrix& matrix,
        index_t dimension, const SplineTransfer& transfer,
        std::span< const std::int32_t > coarse_positions );

    // The Galerkin product of a stencil matrix as lattice rows: the coarse
    // rows over fixed-stencil fine rows (most of a grid) share one stencil,
    // the others are stored whole.
    [[nodiscard]] std::optional< LatticeRows > lattice_stencil_galerkin_product(
        const StencilNormalMatrix& matrix, index_t dimension,
        const SplineTransfer& transfer,
        std::span< const std::int32_t > coarse_positions );
} // namespace quarn::detail
