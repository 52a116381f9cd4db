#pragma once

#include <span>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>

#include "matrices/symmetric_product.hpp"

namespace quarn::detail
{
    struct NormalEquations;

    // Incomplete Cholesky factor of the normal matrix in its own order:
    // several times fewer iterations than the diagonal where the matrix
    // couples few neighbours (2D grids too large to factorise), at the cost
    // of a copy of the matrix and of sequential solves.
    class IncompleteCholeskyPreconditioner
    {
    public:
        explicit IncompleteCholeskyPreconditioner(
            const NormalEquations& normal );

        // Whether the factor could be computed.
        [[nodiscard]] bool valid() const
        {
            return factor_.info() == Eigen::Success;
        }

        // result = N x
        void multiply( std::span< const double > x, std::span< double > result )
        {
            product_.apply( x, result );
        }

        // z = (L Lᵀ)⁻¹ r
        void apply( std::span< const double > r, std::span< double > z ) const;

    private:
        SymmetricProduct product_;
        Eigen::IncompleteCholesky< double, Eigen::Lower,
            Eigen::NaturalOrdering< int > >
            factor_;
    };
} // namespace quarn::detail
