/*
 * Hands out components by reference from a vector of pointers that the range owns. begin and end
 * wrap that vector's iterators, and the iterator dereferences twice, so callers see const
 * components and never the pointers. Copying a range copies only the pointers, not the components.
 */
#pragma once

#include <cstddef>
#include <vector>

#include <corvane/basic/common.hpp>

namespace quarn
{
    // A list of components handed out by reference, in a fixed order. It
    // points into the model that made it, so it is valid until the model's
    // components change.
    template < typename Component >
    class ComponentRange
    {
    public:
        // Iterator over the stored pointers. Equality compares the wrapped vector iterators, so
        // only iterators from the same range may be compared.
        class Iterator
        {
        public:
            using value_type = Component;
            using difference_type = std::ptrdiff_t;

            Iterator() = default;
            explicit Iterator(
                typename std::vector< const Component* >::const_iterator it )
                : it_( it )
            {
            }
            const Component& operator*() const
            {
                return **it_;
            }
            const Component* operator->() const
            {
                return *it_;
            }
            Iterator& operator++()
            {
                ++it_;
                return *this;
            }
            Iterator operator++( int )
            {
                auto copy = *this;
                ++it_;
                return copy;
            }
            friend bool operator==( const Iterator&, const Iterator& )
                = default;

        private:
            typename std::vector< const Component* >::const_iterator it_;
        };

        // An empty range: begin equals end and size is 0.
        ComponentRange() = default;
        explicit ComponentRange( std::vector< const Component* > components )
            : components_( std::move( components ) )
        {
        }

        [[nodiscard]] Iterator begin() const
        {
            return Iterator { components_.begin() };
        }
        [[nodiscard]] Iterator end() const
        {
            return Iterator { components_.end() };
        }
        [[nodiscard]] index_t size() const
        {
            return static_cast< index_t >( components_.size() );
        }
        [[nodiscard]] bool empty() const
        {
            return components_.empty();
        }
        // There is no bounds check, so the index must be below size().
        [[nodiscard]] const Component& operator[]( index_t index ) const
        {
            return *components_[index];
        }

    private:
        std::vector< const Component* > components_;
    };
} // namespace quarn
