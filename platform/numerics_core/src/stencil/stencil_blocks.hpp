#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include <corvane/basic/common.hpp>

namespace quarn::detail
{
    // result[v] = sum over slots of coefficients[slot] x[v + offsets[slot]]
    // for the rows v of [begin, end) that fill whole blocks of eight, each
    // row summed in slot order as a single row would be: the same bits,
    // with the loads of neighbouring rows contiguous and the sums kept in
    // registers. Returns the first row left.
    template < typename Coefficient >
    [[nodiscard]] index_t stencil_blocks( index_t begin, index_t end,
        const double* x, double* result, const Coefficient* coefficients,
        const std::int64_t* offsets, std::size_t nb_slots )
    {
        constexpr index_t WIDTH = 8;
        auto v = begin;
        for ( ; v + WIDTH <= end; v += WIDTH )
        {
            std::array< double, WIDTH > sums {};
            for ( std::size_t slot = 0; slot < nb_slots; slot++ )
            {
                const auto* from = x + v + offsets[slot];
                const auto coefficient
                    = static_cast< double >( coefficients[slot] );
                for ( index_t k = 0; k < WIDTH; k++ )
                {
                    sums[k] += coefficient * from[k];
                }
            }
            std::copy( sums.begin(), sums.end(), result + v );
        }
        return v;
    }
} // namespace quarn::detail
