#pragma once

#include <algorithm>
#include <cstddef>

#include <absl/container/inlined_vector.h>

namespace quarn
{
    // A set of a few values kept in insertion order, stored inline: faster
    // than a hash set for the handful of neighbours or components a mesh
    // element has.
    template < typename T, std::size_t N = 8 >
    class SmallSet
    {
    public:
        using value_type = T;
        using const_iterator =
            typename absl::InlinedVector< T, N >::const_iterator;

        // Returns false when the value was already there.
        bool insert( const T& value )
        {
            if ( contains( value ) )
            {
                return false;
            }
            values_.push_back( value );
            return true;
        }

        bool erase( const T& value )
        {
            const auto found
                = std::find( values_.begin(), values_.end(), value );
            if ( found == values_.end() )
            {
                return false;
            }
            values_.erase( found );
            return true;
        }

        [[nodiscard]] bool contains( const T& value ) const
        {
            return std::find( values_.begin(), values_.end(), value )
                != values_.end();
        }

        [[nodiscard]] std::size_t size() const
        {
            return values_.size();
        }
        [[nodiscard]] bool empty() const
        {
            return values_.empty();
        }
        [[nodiscard]] const T& at( std::size_t position ) const
        {
            return values_.at( position );
        }
        [[nodiscard]] const_iterator begin() const
        {
            return values_.begin();
        }
        [[nodiscard]] const_iterator end() const
        {
            return values_.end();
        }

    private:
        absl::InlinedVector< T, N > values_;
    };
} // namespace quarn
