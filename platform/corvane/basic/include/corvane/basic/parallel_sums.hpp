#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include <absl/functional/function_ref.h>

#include <corvane/basic/common.hpp>

namespace quarn
{
    // Blocks of a deterministic sum: [0, size) halved until the halves hold
    // at most this many indices.
    inline constexpr index_t PARALLEL_SUMS_GRAIN = 8192;

    // Runs `block( begin, end, sums )` over the blocks of [0, size) in
    // parallel, each adding its terms into its own zeroed sums, then adds
    // the blocks' sums up pairwise along the halving into `sums`: the same
    // bits whatever the scheduling and the thread count.
    void parallel_block_sums( index_t size, std::span< double > sums,
        absl::FunctionRef< void( index_t, index_t, std::span< double > ) >
            block );

    // Several sums over [0, size) at once, as a fixed-block reduction:
    // body( i, sums ) adds index i's terms into sums.
    template < std::size_t nb_sums, typename Body >
    [[nodiscard]] std::array< double, nb_sums > parallel_sums(
        index_t size, Body&& body )
    {
        using Sums = std::array< double, nb_sums >;
        Sums result {};
        parallel_block_sums( size, result,
            [&body]( index_t begin, index_t end, std::span< double > block )
            {
                Sums sums {};
                for ( auto i = begin; i != end; i++ )
                {
                    body( i, sums );
                }
                std::copy( sums.begin(), sums.end(), block.begin() );
            } );
        return result;
    }
} // namespace quarn
