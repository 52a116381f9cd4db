#pragma once

#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

#include "matrices/symmetric_product.hpp"

namespace quarn::detail
{
    struct NormalEquations;

    // The inverse of the normal matrix's diagonal: cheapest per iteration
    // and run in parallel. Products by the matrix from its lower half.
    class JacobiPreconditioner
    {
    public:
        explicit JacobiPreconditioner( const NormalEquations& normal );

        // result = N x
        void multiply( std::span< const double > x, std::span< double > result )
        {
            product_.apply( x, result );
        }

        // z = D⁻¹ r
        void apply( std::span< const double > r, std::span< double > z ) const;

    private:
        SymmetricProduct product_;
        std::vector< double > inverse_diagonal_;
    };
} // namespace quarn::detail
