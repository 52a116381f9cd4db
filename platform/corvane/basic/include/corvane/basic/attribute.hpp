/*
 * Per-element value storage for a store of numbered elements, used through AttributeManager.
 * AttributeBase carries the name, the copy and merge properties and the resize and delete hooks
 * that the manager calls on every attribute at once. ReadOnlyAttribute<T> adds typed reads and the
 * default value that new or unset elements read. VariableAttribute keeps one value per element in
 * a vector; SparseAttribute keeps only the values that were set, in a hash map keyed by element
 * index. Both compact the same way on deletion: a kept element's new index is its old index minus
 * the number of deleted elements before it.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <corvane/basic/assert.hpp>
#include <corvane/basic/common.hpp>

namespace quarn
{
    // How an attribute behaves when its elements are copied or merged into
    // another mesh: whether values may be assigned from another element,
    // interpolated between elements, and carried over to a derived mesh.
    struct AttributeProperties
    {
        AttributeProperties() = default;
        AttributeProperties(
            bool assignable_in, bool interpolable_in, bool transferable_in )
            : assignable { assignable_in }
            , interpolable { interpolable_in }
            , transferable { transferable_in }
        {
        }

        // By default an attribute is neither assignable nor interpolable but is transferable.
        bool assignable { false };
        bool interpolable { false };
        bool transferable { true };
    };

    // Untyped face of an attribute: what the manager needs to keep every
    // attribute in step with its elements.
    class AttributeBase
    {
    public:
        // Attributes are shared as handles through shared_ptr and destroyed through this virtual
        // destructor, so copying is disabled.
        AttributeBase( const AttributeBase& ) = delete;
        AttributeBase& operator=( const AttributeBase& ) = delete;
        virtual ~AttributeBase() = default;

        [[nodiscard]] std::string_view name() const
        {
            return name_;
        }
        [[nodiscard]] const AttributeProperties& properties() const
        {
            return properties_;
        }
        void set_properties( const AttributeProperties& properties )
        {
            properties_ = properties;
        }

        // The value type's name, as given by typeid( T ).name().
        [[nodiscard]] virtual std::string_view type() const = 0;
        // The storage kind, e.g. "VariableAttribute".
        [[nodiscard]] virtual std::string_view storage() const = 0;

        // Element bookkeeping, driven by the AttributeManager.
        virtual void resize( index_t nb_elements ) = 0;
        // Removes the flagged elements; the others keep their order.
        virtual void delete_elements( const std::vector< bool >& to_delete )
            = 0;

    protected:
        // Only derived storages can build one; the name is copied into an owned string, so the
        // view passed in need not outlive the attribute.
        AttributeBase( std::string_view name, AttributeProperties properties )
            : name_ { name }
            , properties_ { properties }
        {
        }

    private:
        std::string name_;
        AttributeProperties properties_;
    };

    // Typed read access shared by every storage kind.
    template < typename T >
    class ReadOnlyAttribute : public AttributeBase
    {
    public:
        using value_type = T;

        [[nodiscard]] virtual const T& value( index_t element ) const = 0;

        [[nodiscard]] const T& default_value() const
        {
            return default_value_;
        }

        // Final, so a given T reports the same text whatever the storage; the text comes from the
        // compiler's type naming.
        [[nodiscard]] std::string_view type() const final
        {
            return typeid( T ).name();
        }

    protected:
        // The default is what resize gives new elements and what a sparse attribute returns for
        // elements it never stored.
        ReadOnlyAttribute( std::string_view name, T default_value,
            AttributeProperties properties )
            : AttributeBase { name, properties }
            , default_value_ { std::move( default_value ) }
        {
        }

    private:
        T default_value_;
    };

    namespace detail
    {
        // std::vector< bool > hands out proxies, not references; wrapping
        // each value keeps value() a plain const reference for every type.
        template < typename T >
        struct AttributeCell
        {
            T value;
        };
    } // namespace detail

    // One value per element, stored contiguously.
    template < typename T >
    class VariableAttribute final : public ReadOnlyAttribute< T >
    {
    public:
        VariableAttribute( std::string_view name, T default_value,
            AttributeProperties properties )
            : ReadOnlyAttribute< T > { name, std::move( default_value ),
                properties }
        {
        }

        // The bounds check runs in debug builds only; release builds index the vector unchecked.
        [[nodiscard]] const T& value( index_t element ) const override
        {
            CORVANE_ASSERT( element < values_.size() );
            return values_[element].value;
        }

        void set_value( index_t element, T value )
        {
            CORVANE_ASSERT( element < values_.size() );
            values_[element].value = std::move( value );
        }

        // The modifier receives a mutable reference to the stored value and changes it in place,
        // with no copy out and back.
        template < typename Modifier >
        void modify_value( index_t element, Modifier&& modifier )
        {
            modifier( values_[element].value );
        }

        // The vector's size is narrowed to index_t.
        [[nodiscard]] index_t size() const
        {
            return static_cast< index_t >( values_.size() );
        }

        [[nodiscard]] std::string_view storage() const override
        {
            return "VariableAttribute";
        }

        // Growing appends copies of the default; shrinking drops trailing values.
        void resize( index_t nb_elements ) override
        {
            values_.resize( nb_elements, { this->default_value() } );
        }

        // Stable compaction in place: values a, b, c, d with mask {false, true} keep a, drop b,
        // and keep c and d because they lie past the mask, giving a, c, d.
        void delete_elements( const std::vector< bool >& to_delete ) override
        {
            index_t kept { 0 };
            for ( index_t element = 0; element < values_.size(); ++element )
            {
                if ( element < to_delete.size() && to_delete[element] )
                {
                    continue;
                }
                // Until the first deleted element, each value is already in place, so no move is
                // made.
                if ( kept != element )
                {
                    values_[kept] = std::move( values_[element] );
                }
                ++kept;
            }
            // Here kept never exceeds the old size, so this only truncates and the fill value is
            // not used.
            values_.resize( kept, { this->default_value() } );
        }

    private:
        std::vector< detail::AttributeCell< T > > values_;
    };

    // Values only where set, the default elsewhere: for attributes that few
    // elements carry.
    template < typename T >
    class SparseAttribute final : public ReadOnlyAttribute< T >
    {
    public:
        SparseAttribute( std::string_view name, T default_value,
            AttributeProperties properties )
            : ReadOnlyAttribute< T > { name, std::move( default_value ),
                properties }
        {
        }

        // The returned reference points either into the map or to the default; a later set_value
        // that makes the map rehash invalidates references into it.
        [[nodiscard]] const T& value( index_t element ) const override
        {
            const auto found = values_.find( element );
            return found == values_.end() ? this->default_value()
                                          : found->second;
        }

        // Adds or overwrites an entry; storing a value equal to the default still creates one.
        void set_value( index_t element, T value )
        {
            values_.insert_or_assign( element, std::move( value ) );
        }

        [[nodiscard]] std::string_view storage() const override
        {
            return "SparseAttribute";
        }

        // Growing stores nothing, since unset elements already read the default; shrinking erases
        // entries at or past the new count.
        void resize( index_t nb_elements ) override
        {
            absl::erase_if( values_,
                [nb_elements]( const auto& entry )
                { return entry.first >= nb_elements; } );
        }

        // With mask {false, true, false}, kept is 2 and new_index is {0, NO_ID, 1}: the entry at 1
        // is dropped, the entry at 2 moves to 1, and an entry at 5 moves to 4.
        void delete_elements( const std::vector< bool >& to_delete ) override
        {
            std::vector< index_t > new_index( to_delete.size(), NO_ID );
            index_t kept { 0 };
            for ( index_t element = 0; element < to_delete.size(); ++element )
            {
                if ( !to_delete[element] )
                {
                    new_index[element] = kept++;
                }
            }
            absl::flat_hash_map< index_t, T > moved;
            for ( auto& [element, value] : values_ )
            {
                // Past the mask every element is kept and moves down by the total number deleted,
                // mask size minus kept.
                if ( element >= new_index.size() )
                {
                    moved.emplace( element
                            - ( static_cast< index_t >( new_index.size() )
                                - kept ),
                        std::move( value ) );
                }
                else if ( new_index[element] != NO_ID )
                {
                    moved.emplace( new_index[element], std::move( value ) );
                }
            }
            // The rebuilt map replaces the old one; entries of deleted elements are discarded with
            // it.
            values_ = std::move( moved );
        }

    private:
        absl::flat_hash_map< index_t, T > values_;
    };
} // namespace quarn
