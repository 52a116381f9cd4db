#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quarn::detail
{
    // Stored entries of all level matrices over those of the finest: the
    // memory and cycle cost of a multigrid hierarchy relative to its matrix.
    // Levels answer nb_entries().
    template < typename Level >
    [[nodiscard]] double operator_complexity(
        const std::vector< Level >& levels )
    {
        double total { 0 };
        for ( const auto& level : levels )
        {
            total += static_cast< double >( level.nb_entries() );
        }
        return total
            / static_cast< double >(
                std::max< std::size_t >( 1, levels.front().nb_entries() ) );
    }
} // namespace quarn::detail
