/*
 * Builds a tetrahedron's 3D bounding box by adding each of its vertices to a default-built box.
 */
#include <corvane/geometry/tetrahedron.hpp>

namespace quarn
{
    BoundingBox< 3 > Tetrahedron::bounding_box() const
    {
        BoundingBox< 3 > box;
        for ( const auto& point : vertices_ )
        {
            box.add_point( point );
        }
        return box;
    }
} // namespace quarn
