/*
 * Holds every component of a boundary representation and the relations between them. Each kind of
 * component lives in its own vector of owning pointers, and index_ maps each identifier to its
 * kind and position, so lookups by identifier go through index_ and then the matching vector.
 * Relations are kept in both directions in four maps indexed by Relation. A component must be
 * added before related resolves it, since index_.at throws for identifiers it does not hold.
 */
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <corvane/model/brep.hpp>

namespace quarn
{
    class BRep::Impl
    {
    public:
        // Used as an index into relations_, so the four values must keep this order and match its
        // size of 4; boundary pairs with incidence, internal with embedding.
        enum struct Relation
        {
            boundary,
            incidence,
            internal,
            embedding
        };

        // Chooses the vector at compile time; the last branch serves Block3D.
        template < typename Component >
        [[nodiscard]] std::vector< std::unique_ptr< Component > >& store()
        {
            if constexpr ( std::is_same_v< Component, Corner3D > )
            {
                return corners_;
            }
            else if constexpr ( std::is_same_v< Component, Line3D > )
            {
                return lines_;
            }
            else if constexpr ( std::is_same_v< Component, Surface3D > )
            {
                return surfaces_;
            }
            else
            {
                return blocks_;
            }
        }
        template < typename Component >
        [[nodiscard]] const std::vector< std::unique_ptr< Component > >&
        store() const
        {
            return const_cast< Impl* >( this )->store< Component >();
        }

        // An unknown identifier (through index_.at) and one of another kind both end in
        // std::out_of_range.
        template < typename Component >
        [[nodiscard]] Component& component( const uuid& id ) const
        {
            const auto& [type, index] = index_.at( id );
            if ( type != Component::component_type_static() )
            {
                throw std::out_of_range { "[BRep] No component of that kind "
                                          "has this identifier" };
            }
            return *store< Component >()[index];
        }

        // The stored index is the position at insertion, which stays valid as long as the vector
        // is only appended to.
        template < typename Component >
        Component& add()
        {
            auto& components = store< Component >();
            components.push_back( std::make_unique< Component >() );
            auto& added = *components.back();
            index_.emplace( added.id(),
                std::pair { Component::component_type_static(),
                    static_cast< index_t >( components.size() - 1 ) } );
            return added;
        }

        // Non-owning pointers in insertion order, valid while this Impl owns the components.
        template < typename Component >
        [[nodiscard]] ComponentRange< Component > all() const
        {
            std::vector< const Component* > list;
            list.reserve( store< Component >().size() );
            for ( const auto& component : store< Component >() )
            {
                list.push_back( component.get() );
            }
            return ComponentRange< Component > { std::move( list ) };
        }

        // The related components of one kind, in the order of the relation.
        template < typename Component >
        [[nodiscard]] ComponentRange< Component > related(
            Relation relation, const uuid& id ) const
        {
            std::vector< const Component* > list;
            const auto& map = relations_[static_cast< int >( relation )];
            // An identifier with no recorded relation gives an empty range, not an error; related
            // components of other kinds are skipped.
            if ( const auto found = map.find( id ); found != map.end() )
            {
                for ( const auto& other : found->second )
                {
                    const auto& [type, index] = index_.at( other );
                    if ( type == Component::component_type_static() )
                    {
                        list.push_back( store< Component >()[index].get() );
                    }
                }
            }
            return ComponentRange< Component > { std::move( list ) };
        }

        // Records `low` as a boundary (or internal component) of `high` and
        // the reverse relation; a repeated relation is recorded once.
        void relate( Relation relation, Relation reverse, const uuid& low,
            const uuid& high )
        {
            // For relate(boundary, incidence, line, surface), the surface's boundary list gets the
            // line and the line's incidence list gets the surface. Only the forward list is
            // searched, so the reverse list gains an entry exactly when the forward one does.
            auto& forward = relations_[static_cast< int >( relation )][high];
            if ( std::find( forward.begin(), forward.end(), low )
                != forward.end() )
            {
                return;
            }
            forward.push_back( low );
            relations_[static_cast< int >( reverse )][low].push_back( high );
        }

        // Relates `low` to `high` as its boundary or as an internal
        // component, once both are known to be components of those kinds
        // (std::out_of_range otherwise).
        template < typename Low, typename High >
        void relate_components(
            bool internal, const uuid& low, const uuid& high )
        {
            // Both lookups run before anything is recorded, so a wrong kind or unknown identifier
            // throws and leaves relations_ unchanged.
            static_cast< void >( component< Low >( low ) );
            static_cast< void >( component< High >( high ) );
            if ( internal )
            {
                relate( Relation::internal, Relation::embedding, low, high );
            }
            else
            {
                relate( Relation::boundary, Relation::incidence, low, high );
            }
        }

        [[nodiscard]] const ComponentType& type_of( const uuid& id ) const
        {
            return index_.at( id ).first;
        }

        [[nodiscard]] bool has( const uuid& id ) const
        {
            return index_.contains( id );
        }

    private:
        std::vector< std::unique_ptr< Corner3D > > corners_;
        std::vector< std::unique_ptr< Line3D > > lines_;
        std::vector< std::unique_ptr< Surface3D > > surfaces_;
        std::vector< std::unique_ptr< Block3D > > blocks_;
        // Identifier to kind and position in that kind's vector.
        absl::flat_hash_map< uuid, std::pair< ComponentType, index_t > > index_;
        // Indexed by Relation; each map goes from a component to the ordered components it has
        // that relation with.
        std::array< absl::flat_hash_map< uuid, std::vector< uuid > >, 4 >
            relations_;
    };
} // namespace quarn
