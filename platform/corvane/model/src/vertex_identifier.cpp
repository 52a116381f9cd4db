/*
 * Answers read-only queries on the link between component mesh vertices and unique vertices, which
 * Impl keeps in two directions. Each registered component has a mesh attribute giving every mesh
 * vertex its unique vertex or NO_ID, and each unique vertex has a list of the component mesh
 * vertices linked to it. unique_vertex reads the first direction, and the component_mesh_vertices
 * overloads filter the second by type or by component. The pair and generic queries combine, for
 * each component of a type found at the first unique vertex, that component's vertices at all the
 * given unique vertices. Unique vertex arguments must be below nb_unique_vertices, since they
 * index vertices_ directly.
 */
#include <corvane/model/vertex_identifier.hpp>

#include <algorithm>

#include "vertex_identifier_impl.hpp"

namespace quarn
{
    namespace
    {
        // The components of `type` at a unique vertex, each once, in the
        // order of the list.
        std::vector< uuid > components_of_type(
            const std::vector< ComponentMeshVertex >& list,
            const ComponentType& type )
        {
            // The linear search keeps the order of first appearance, and it lists a component with
            // several vertices at the same unique vertex only once.
            std::vector< uuid > components;
            for ( const auto& cmv : list )
            {
                if ( cmv.component_id.type() == type
                    && std::find( components.begin(), components.end(),
                           cmv.component_id.id() )
                        == components.end() )
                {
                    components.push_back( cmv.component_id.id() );
                }
            }
            return components;
        }
    } // namespace

    // Starts with no unique vertices and no registered components; a VertexIdentifierBuilder fills
    // both.
    VertexIdentifier::VertexIdentifier()
        : impl_( std::make_unique< Impl >() )
    {
    }
    // The move leaves the source with a null impl_, so after it the source may only be destroyed
    // or assigned to.
    VertexIdentifier::VertexIdentifier( VertexIdentifier&& ) noexcept = default;
    VertexIdentifier& VertexIdentifier::operator=(
        VertexIdentifier&& ) noexcept = default;
    VertexIdentifier::~VertexIdentifier() = default;

    index_t VertexIdentifier::nb_unique_vertices() const
    {
        return static_cast< index_t >( impl_->vertices_.size() );
    }

    index_t VertexIdentifier::unique_vertex(
        const ComponentMeshVertex& component_vertex ) const
    {
        // links uses at(), so an unregistered component fails there instead of giving NO_ID.
        const auto& links = impl_->links( component_vertex.component_id );
        // A vertex past the attribute's size gives NO_ID rather than a read out of range; vertices
        // that were never linked read the attribute default.
        if ( component_vertex.vertex >= links.size() )
        {
            return NO_ID;
        }
        return links.value( component_vertex.vertex );
    }

    const std::vector< ComponentMeshVertex >&
    VertexIdentifier::component_mesh_vertices( index_t unique_vertex ) const
    {
        // The reference points into vertices_ and becomes invalid once create_unique_vertices
        // resizes it.
        return impl_->vertices_[unique_vertex];
    }

    std::vector< ComponentMeshVertex >
    VertexIdentifier::component_mesh_vertices(
        index_t unique_vertex, const ComponentType& type ) const
    {
        std::vector< ComponentMeshVertex > result;
        for ( const auto& cmv : impl_->vertices_[unique_vertex] )
        {
            if ( cmv.component_id.type() == type )
            {
                result.push_back( cmv );
            }
        }
        return result;
    }

    // Returns several mesh vertices when the component touches this unique vertex more than once.
    std::vector< index_t > VertexIdentifier::component_mesh_vertices(
        index_t unique_vertex, const uuid& component ) const
    {
        std::vector< index_t > result;
        for ( const auto& cmv : impl_->vertices_[unique_vertex] )
        {
            if ( cmv.component_id.id() == component )
            {
                result.push_back( cmv.vertex );
            }
        }
        return result;
    }

    bool VertexIdentifier::has_component_mesh_vertices(
        index_t unique_vertex, const ComponentType& type ) const
    {
        return std::any_of( impl_->vertices_[unique_vertex].begin(),
            impl_->vertices_[unique_vertex].end(),
            [&type]( const auto& cmv )
            { return cmv.component_id.type() == type; } );
    }

    // Example: if component A has vertices 3 and 7 at unique_vertex0 and vertex 5 at
    // unique_vertex1, A gets the pairs (3,5) and (7,5). A component with nothing at unique_vertex1
    // gets no pairs and is dropped.
    std::vector< VertexIdentifier::ComponentVertices< 2 > >
    VertexIdentifier::component_mesh_vertex_pairs( index_t unique_vertex0,
        index_t unique_vertex1, const ComponentType& type ) const
    {
        std::vector< ComponentVertices< 2 > > result;
        for ( const auto& component :
            components_of_type( impl_->vertices_[unique_vertex0], type ) )
        {
            ComponentVertices< 2 > pairs { component, {} };
            for ( const auto v0 :
                component_mesh_vertices( unique_vertex0, component ) )
            {
                for ( const auto v1 :
                    component_mesh_vertices( unique_vertex1, component ) )
                {
                    pairs.vertices.push_back( { v0, v1 } );
                }
            }
            if ( !pairs.vertices.empty() )
            {
                result.push_back( std::move( pairs ) );
            }
        }
        return result;
    }

    std::vector< std::pair< uuid, std::vector< std::vector< index_t > > > >
    VertexIdentifier::component_mesh_vertex_generic(
        absl::Span< const index_t > unique_vertices,
        const ComponentType& type ) const
    {
        std::vector< std::pair< uuid, std::vector< std::vector< index_t > > > >
            result;
        // Without this early return, front() would read an empty span.
        if ( unique_vertices.empty() )
        {
            return result;
        }
        // Only components present at the first unique vertex are considered.
        for ( const auto& component : components_of_type(
                  impl_->vertices_[unique_vertices.front()], type ) )
        {
            // Every combination of the component's vertices at each unique
            // vertex; almost always a single tuple.
            std::vector< std::vector< index_t > > tuples { {} };
            for ( const auto unique : unique_vertices )
            {
                // Example: for unique vertices u0, u1, u2 where the component has {4}, {9,11} and
                // {2}, the tuples grow to {4}, then {4,9} and {4,11}, then {4,9,2} and {4,11,2}.
                const auto here = component_mesh_vertices( unique, component );
                std::vector< std::vector< index_t > > extended;
                for ( const auto& tuple : tuples )
                {
                    for ( const auto v : here )
                    {
                        extended.push_back( tuple );
                        extended.back().push_back( v );
                    }
                }
                tuples = std::move( extended );
                // An empty `here` empties every tuple, so the component cannot appear and the
                // remaining vertices need not be scanned.
                if ( tuples.empty() )
                {
                    break;
                }
            }
            if ( !tuples.empty() )
            {
                result.emplace_back( component, std::move( tuples ) );
            }
        }
        return result;
    }
} // namespace quarn
