/*
 * Edits a VertexIdentifier's Impl through a stored reference, so the identifier must outlive the
 * builder. A component is registered first, which binds its mesh's link attribute and lists the
 * links it already holds. Set and unset then change both directions together, and
 * update_unique_vertices rebuilds one component's lists after its mesh links were changed
 * directly.
 */
#include <corvane/model/vertex_identifier_builder.hpp>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/mesh/vertex_set.hpp>

#include "vertex_identifier_impl.hpp"

namespace quarn
{
    VertexIdentifierBuilder::VertexIdentifierBuilder(
        VertexIdentifier& identifier )
        : identifier_( identifier )
    {
    }

    index_t VertexIdentifierBuilder::create_unique_vertex()
    {
        return create_unique_vertices( 1 );
    }

    index_t VertexIdentifierBuilder::create_unique_vertices( index_t nb )
    {
        auto& vertices = identifier_.impl_->vertices_;
        // Returns the first new index: with 10 existing vertices and nb 3, it returns 10 and adds
        // 10 to 12. With nb 0 it returns the current count and adds nothing.
        const auto first = static_cast< index_t >( vertices.size() );
        vertices.resize( vertices.size() + nb );
        return first;
    }

    void VertexIdentifierBuilder::set_unique_vertex(
        const ComponentMeshVertex& component_vertex, index_t unique_vertex )
    {
        identifier_.impl_->link( component_vertex, unique_vertex );
    }

    void VertexIdentifierBuilder::unset_unique_vertex(
        const ComponentMeshVertex& component_vertex )
    {
        identifier_.impl_->link( component_vertex, NO_ID );
    }

    void VertexIdentifierBuilder::update_unique_vertices(
        const ComponentID& component )
    {
        identifier_.impl_->relist( component );
    }

    void VertexIdentifierBuilder::register_component(
        const ComponentID& component, const VertexSet& mesh )
    {
        // An attribute already on the mesh is reused, so links stored earlier are listed right
        // away by list_component.
        auto links
            = mesh.vertex_attribute_manager()
                  .find_or_create_attribute< VariableAttribute, index_t >(
                      VertexIdentifier::Impl::LINK_ATTRIBUTE, NO_ID,
                      { false, false, true } );
        identifier_.impl_->links_[component] = std::move( links );
        identifier_.impl_->list_component( component );
    }

    void VertexIdentifierBuilder::unregister_component(
        const ComponentID& component )
    {
        // The lists are removed first because unlist_component reads the links that the erase
        // would drop.
        identifier_.impl_->unlist_component( component );
        identifier_.impl_->links_.erase( component );
    }
} // namespace quarn
