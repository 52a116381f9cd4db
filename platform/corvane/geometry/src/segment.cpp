/*
 * Builds a segment's bounding box by adding each of its vertices to a default-built box, and
 * instantiates Segment in 2D and 3D.
 */
#include <corvane/geometry/segment.hpp>

namespace quarn
{
    template < index_t dimension >
    BoundingBox< dimension > Segment< dimension >::bounding_box() const
    {
        BoundingBox< dimension > box;
        for ( const auto& point : vertices_ )
        {
            box.add_point( point );
        }
        return box;
    }

    template class Segment< 2 >;
    template class Segment< 3 >;
} // namespace quarn
