#pragma once

#include <array>
#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <corvane/basic/common.hpp>

namespace quarn::detail
{
    // Fixed chunks and a deterministic reduction: the same system gives the
    // same iterates whatever the scheduling.
    inline constexpr index_t PARALLEL_SUMS_GRAIN = 8192;

    // Several sums over [0, size) at once: body( i, sums ) adds index i's
    // terms into sums.
    template < std::size_t nb_sums, typename Body >
    std::array< double, nb_sums > parallel_sums( index_t size, Body&& body )
    {
        using Sums = std::array< double, nb_sums >;
        return tbb::parallel_deterministic_reduce(
            tbb::blocked_range< index_t > { 0, size, PARALLEL_SUMS_GRAIN },
            Sums {},
            [&]( const tbb::blocked_range< index_t >& range, Sums sums )
            {
                for ( auto i = range.begin(); i != range.end(); i++ )
                {
                    body( i, sums );
                }
                return sums;
            },
            []( Sums left, const Sums& right )
            {
                for ( std::size_t k = 0; k < nb_sums; k++ )
                {
                    left[k] += right[k];
                }
                return left;
            } );
    }
} // namespace quarn::detail
