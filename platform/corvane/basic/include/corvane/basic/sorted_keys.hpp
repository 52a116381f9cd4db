#pragma once

#include <algorithm>
#include <vector>

namespace quarn
{
    // The keys of a hash map in increasing order. Hash maps iterate in an
    // order seeded anew by every process: rows numbered or values summed in
    // that order would change from run to run.
    template < typename HashMap >
    [[nodiscard]] std::vector< typename HashMap::key_type > sorted_keys(
        const HashMap& map )
    {
        std::vector< typename HashMap::key_type > keys;
        keys.reserve( map.size() );
        for ( const auto& [key, value] : map )
        {
            keys.push_back( key );
        }
        std::sort( keys.begin(), keys.end() );
        return keys;
    }
} // namespace quarn
