/*
 * Holds both directions of vertex identification. links_ maps each registered component to its
 * LINK_ATTRIBUTE mesh attribute, whose value at each mesh vertex is a unique vertex or NO_ID, and
 * vertices_ lists, per unique vertex, the component mesh vertices linked to it. link changes one
 * entry in both directions. list_component and unlist_component add or remove a whole component's
 * reverse entries, read from its attribute, and relist clears those entries and adds them again.
 */
#pragma once

#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <corvane/basic/attribute.hpp>
#include <corvane/model/vertex_identifier.hpp>

namespace quarn
{
    class VertexIdentifier::Impl
    {
    public:
        // The vertex attribute, on every component mesh, holding the
        // unique vertex of each mesh vertex.
        static constexpr auto LINK_ATTRIBUTE = "unique_vertex";

        using Links = VariableAttribute< index_t >;

        [[nodiscard]] const Links& links( const ComponentID& component ) const
        {
            return *links_.at( component );
        }
        [[nodiscard]] Links& links( const ComponentID& component )
        {
            return *links_.at( component );
        }

        void link( const ComponentMeshVertex& cmv, index_t unique_vertex )
        {
            auto& links = this->links( cmv.component_id );
            // Relinking to the same unique vertex returns early, so its list never gets a
            // duplicate entry.
            if ( const auto old = links.value( cmv.vertex ); old != NO_ID )
            {
                if ( old == unique_vertex )
                {
                    return;
                }
                remove_from_list( cmv, old );
            }
            // With NO_ID, only the removal from the old list takes effect.
            links.set_value( cmv.vertex, unique_vertex );
            if ( unique_vertex != NO_ID )
            {
                // unique_vertex must already exist in vertices_; it is not range checked here.
                vertices_[unique_vertex].push_back( cmv );
            }
        }

        void remove_from_list( const ComponentMeshVertex& cmv, index_t unique )
        {
            auto& list = vertices_[unique];
            // Removes every equal entry from the list, not just the first.
            std::erase( list, cmv );
        }

        // Rebuilds the reverse entries of one component from its mesh links.
        void relist( const ComponentID& component )
        {
            // Every list is scanned, because a component's entries can be in any unique vertex.
            for ( auto& list : vertices_ )
            {
                std::erase_if( list,
                    [&component]( const auto& cmv )
                    { return cmv.component_id == component; } );
            }
            list_component( component );
        }

        void list_component( const ComponentID& component )
        {
            const auto& links = this->links( component );
            for ( index_t v = 0; v < links.size(); ++v )
            {
                const auto unique = links.value( v );
                // Links that point past vertices_ are skipped, for example links read from an
                // attribute filled for an identifier with more unique vertices.
                if ( unique != NO_ID && unique < vertices_.size() )
                {
                    vertices_[unique].emplace_back( component, v );
                }
            }
        }

        void unlist_component( const ComponentID& component )
        {
            const auto& links = this->links( component );
            for ( index_t v = 0; v < links.size(); ++v )
            {
                const auto unique = links.value( v );
                if ( unique != NO_ID && unique < vertices_.size() )
                {
                    remove_from_list( { component, v }, unique );
                }
            }
        }

        std::vector< std::vector< ComponentMeshVertex > > vertices_;
        // Shared ownership keeps each link attribute alive alongside the mesh's own attribute
        // manager.
        absl::flat_hash_map< ComponentID, std::shared_ptr< Links > > links_;
    };
} // namespace quarn
