/*
 * The vertex count lives in the attribute manager: a vertex set has as many vertices as its
 * manager has elements, and builders change the count by resizing the manager.
 */
#include <corvane/mesh/vertex_set.hpp>

namespace quarn
{
    VertexSet::VertexSet()
        : vertex_attributes_ { std::make_unique< AttributeManager >() }
    {
    }

    VertexSet::VertexSet( VertexSet&& ) noexcept = default;
    VertexSet& VertexSet::operator=( VertexSet&& ) noexcept = default;
    VertexSet::~VertexSet() = default;

    index_t VertexSet::nb_vertices() const
    {
        return vertex_attributes_->nb_elements();
    }

    AttributeManager& VertexSet::vertex_attribute_manager() const
    {
        return *vertex_attributes_;
    }
} // namespace quarn
