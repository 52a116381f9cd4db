/*
 * Builds a triangle's bounding box by adding each of its vertices to a default-built box, and
 * instantiates Triangle in 2D and 3D.
 */
#include <corvane/geometry/triangle.hpp>

namespace quarn
{
    template < index_t dimension >
    BoundingBox< dimension > Triangle< dimension >::bounding_box() const
    {
        BoundingBox< dimension > box;
        for ( const auto& point : vertices_ )
        {
            box.add_point( point );
        }
        return box;
    }

    template class Triangle< 2 >;
    template class Triangle< 3 >;
} // namespace quarn
