/*
 * Stores a mesh's vertex positions as a "points" attribute in the vertex attribute manager, so
 * they are resized along with the vertices.
 */
#include <corvane/mesh/mesh_points.hpp>

namespace quarn
{
    // find_or_create reuses an existing "points" attribute and only creates one, defaulting to
    // Point{}, when none exists.
    template < index_t dimension >
    MeshPoints< dimension >::MeshPoints( AttributeManager& vertex_attributes )
        : points_ { vertex_attributes.template find_or_create_attribute<
            VariableAttribute, Point< dimension > >( "points",
            Point< dimension > {}, AttributeProperties { false, true, true } ) }
    {
    }

    template < index_t dimension >
    BoundingBox< dimension > MeshPoints< dimension >::bounding_box() const
    {
        // The attribute has one value per vertex.
        BoundingBox< dimension > box;
        // The loop runs over the attribute's size, so every stored point is included, and no
        // points give an empty box.
        for ( index_t vertex = 0; vertex < points_->size(); ++vertex )
        {
            box.add_point( point( vertex ) );
        }
        return box;
    }

    template class MeshPoints< 2 >;
    template class MeshPoints< 3 >;
} // namespace quarn
