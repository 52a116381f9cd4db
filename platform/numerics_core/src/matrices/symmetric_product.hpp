#pragma once

#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

namespace quarn::detail
{
    struct NormalEquations;

    // Product by the symmetric normal matrix from its lower half, run in
    // parallel over column blocks of equal work. A column also scatters into
    // the rows below it, owned by later blocks, so each block accumulates
    // into its own buffer covering the indices from its first column on, and
    // the buffers are summed afterwards: no two threads write the same
    // memory and the result does not depend on the scheduling. A buffer
    // only spans the rows its block reaches, little beyond the block on a
    // well-numbered grid or mesh.
    class SymmetricProduct
    {
    public:
        explicit SymmetricProduct( const NormalEquations& normal );

        // result = N x
        void apply( std::span< const double > x, std::span< double > result );

    private:
        const NormalEquations& normal_;
        // Column block b spans [starts_[b], starts_[b + 1]) and reaches the
        // rows [starts_[b], ends_[b]).
        std::vector< index_t > starts_;
        std::vector< index_t > ends_;
        std::vector< std::vector< double > > buffers_;
    };
} // namespace quarn::detail
