/*
 * ComponentType is a kind of component told apart by its name alone: equality, ordering and
 * hashing all go through the stored string. ComponentID pairs such a type with a uuid; two IDs are
 * equal only when both the type name and the uuid match, and the hash combines both. Having both
 * equality and a matching AbslHashValue lets ComponentID key Abseil hash containers, as the
 * consistency checker does.
 */
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <utility>

#include <corvane/basic/uuid.hpp>

namespace quarn
{
    // The kind of a model component, by name: "Corner", "Line", "Surface",
    // "Block".
    class ComponentType
    {
    public:
        ComponentType() = default;
        explicit ComponentType( std::string_view name )
            : name_( name )
        {
        }

        // The view points into name_, so it stays valid only while this object lives and is not
        // assigned a new name.
        [[nodiscard]] std::string_view get() const
        {
            return name_;
        }

        friend bool operator==( const ComponentType&, const ComponentType& )
            = default;
        // The defaulted ordering compares the names as strings, so the kinds sort as "Block" <
        // "Corner" < "Line" < "Surface".
        friend std::strong_ordering operator<=>(
            const ComponentType&, const ComponentType& )
            = default;

        // Abseil finds this hook by argument-dependent lookup. It hashes exactly what operator==
        // compares, so equal types always hash alike.
        template < typename H >
        friend H AbslHashValue( H hash, const ComponentType& type )
        {
            return H::combine( std::move( hash ), type.name_ );
        }

    private:
        std::string name_;
    };

    // A component of a model: its kind and its identifier.
    class ComponentID
    {
    public:
        ComponentID() = default;
        ComponentID( ComponentType type, const uuid& id )
            : type_( std::move( type ) )
            , id_( id )
        {
        }

        [[nodiscard]] const ComponentType& type() const
        {
            return type_;
        }
        [[nodiscard]] const uuid& id() const
        {
            return id_;
        }

        // No ordering is defined for ComponentID, so it can key hash maps but not ordered maps.
        friend bool operator==( const ComponentID&, const ComponentID& )
            = default;

        template < typename H >
        friend H AbslHashValue( H hash, const ComponentID& component )
        {
            return H::combine(
                std::move( hash ), component.type_, component.id_ );
        }

    private:
        ComponentType type_;
        uuid id_;
    };
} // namespace quarn
