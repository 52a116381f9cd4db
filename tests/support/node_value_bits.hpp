#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include <quarn/numerics/scalar_function/computation_grid.hpp>

namespace quarn::test
{
    // The node values as bit patterns, so that NaN compares equal to NaN
    // and any difference in the last bit counts.
    template < index_t dimension >
    std::vector< std::uint64_t > node_value_bits(
        const ComputationGrid< dimension >& grid )
    {
        std::vector< std::uint64_t > bits;
        for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
        {
            bits.push_back(
                std::bit_cast< std::uint64_t >( grid.get_node_value( node ) ) );
        }
        return bits;
    }
} // namespace quarn::test
