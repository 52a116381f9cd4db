#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/corvane_exception.hpp>

namespace quarn
{
    // The named attributes of one element store (vertices, cells, ...). It
    // keeps every attribute sized to the store and compacts them all when
    // elements are deleted. The attribute table is guarded by a
    // reader/writer lock; values themselves are not.
    class AttributeManager
    {
    public:
        AttributeManager() = default;
        AttributeManager( const AttributeManager& ) = delete;
        AttributeManager& operator=( const AttributeManager& ) = delete;
        AttributeManager( AttributeManager&& other ) noexcept;
        AttributeManager& operator=( AttributeManager&& other ) noexcept;
        ~AttributeManager();

        // The attribute `name`, created with `default_value` if absent. An
        // existing attribute of that name but another storage kind or value
        // type is an error.
        template < template < typename > class Attribute, typename T >
        std::shared_ptr< Attribute< T > > find_or_create_attribute(
            std::string_view name, T default_value,
            AttributeProperties properties = {} )
        {
            std::unique_lock< std::shared_mutex > guard { mutex_ };
            if ( const auto found = attributes_.find( name );
                 found != attributes_.end() )
            {
                auto typed = std::dynamic_pointer_cast< Attribute< T > >(
                    found->second );
                if ( !typed )
                {
                    throw CorvaneException {
                        "[AttributeManager::find_or_create_attribute] Do not "
                        "instantiate an attribute if an instantiated attribute "
                        "of the same name with different storage already "
                        "exists."
                    };
                }
                return typed;
            }
            auto created = std::make_shared< Attribute< T > >(
                name, std::move( default_value ), properties );
            created->resize( nb_elements_ );
            attributes_.emplace( std::string { name }, created );
            return created;
        }

        // Read access to an existing attribute of value type T, whatever its
        // storage; throws CorvaneException when absent or of another type.
        template < typename T >
        [[nodiscard]] std::shared_ptr< const ReadOnlyAttribute< T > >
        find_attribute( std::string_view name ) const
        {
            auto typed
                = std::dynamic_pointer_cast< const ReadOnlyAttribute< T > >(
                    find_existing_attribute( name, "find_attribute" ) );
            if ( !typed )
            {
                throw CorvaneException { "[AttributeManager::find_attribute] "
                                         "Attribute \"",
                    name, "\" does not hold values of the requested type." };
            }
            return typed;
        }

        // The attribute `name` whatever its type, or nullptr when absent.
        [[nodiscard]] std::shared_ptr< const AttributeBase >
        find_generic_attribute( std::string_view name ) const;

        [[nodiscard]] bool attribute_exists( std::string_view name ) const;
        // The value type's name (typeid( T ).name()), or "undefined" when
        // absent.
        [[nodiscard]] std::string_view attribute_type(
            std::string_view name ) const;
        // Sorted by name.
        [[nodiscard]] std::vector< std::string > attribute_names() const;
        // Deleting an absent attribute does nothing. Handles already given
        // out stay valid but are no longer in step with the elements.
        void delete_attribute( std::string_view name );

        [[nodiscard]] index_t nb_elements() const;
        // Grows (new elements hold each attribute's default) or shrinks.
        void resize( index_t nb_elements );
        // Compacts every attribute: flagged elements go, the others keep
        // their order. The mask has one entry per element.
        void delete_elements( const std::vector< bool >& to_delete );

    private:
        [[nodiscard]] std::shared_ptr< AttributeBase > find_existing_attribute(
            std::string_view name, std::string_view operation ) const;

        mutable std::shared_mutex mutex_;
        std::map< std::string, std::shared_ptr< AttributeBase >, std::less<> >
            attributes_;
        index_t nb_elements_ { 0 };
    };
} // namespace quarn
