#pragma once

#include <corvane/geometry/bounding_box.hpp>

namespace quarn::test
{
    // The box spanned by two opposite corners.
    template < index_t dimension >
    BoundingBox< dimension > box_of(
        const Point< dimension >& min, const Point< dimension >& max )
    {
        BoundingBox< dimension > box;
        box.add_point( min );
        box.add_point( max );
        return box;
    }
} // namespace quarn::test
