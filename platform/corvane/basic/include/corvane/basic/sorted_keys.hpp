#pragma once

#include <algorithm>
#include <vector>

namespace quarn
{
    // The keys of a hash container in increasing order. Hash containers
    // iterate in an order seeded anew by every process: rows numbered or
    // values summed in that order would change from run to run.
    template < typename HashContainer >
    [[nodiscard]] std::vector< typename HashContainer::key_type > sorted_keys(
        const HashContainer& container )
    {
        std::vector< typename HashContainer::key_type > keys;
        keys.reserve( container.size() );
        for ( const auto& entry : container )
        {
            if constexpr ( requires { entry.first; } )
            {
                keys.push_back( entry.first );
            }
            else
            {
                keys.push_back( entry );
            }
        }
        std::sort( keys.begin(), keys.end() );
        return keys;
    }
} // namespace quarn
