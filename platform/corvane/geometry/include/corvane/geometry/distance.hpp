#pragma once

#include <corvane/geometry/point_point_distance.hpp>
#include <corvane/geometry/projection.hpp>

namespace quarn
{
    // Euclidean distances from a point to a shape, each measured to the
    // shape's closest point as given by the matching projection.

    template < index_t dimension >
    [[nodiscard]] double point_segment_distance(
        const Point< dimension >& point, const Segment< dimension >& segment )
    {
        return point_point_distance(
            point, point_segment_projection( point, segment ) );
    }

    template < index_t dimension >
    [[nodiscard]] double point_triangle_distance(
        const Point< dimension >& point, const Triangle< dimension >& triangle )
    {
        return point_point_distance(
            point, point_triangle_projection( point, triangle ) );
    }

    // Exactly 0 for a point inside the tetrahedron or on its boundary.
    [[nodiscard]] inline double point_tetrahedron_distance(
        const Point< 3 >& point, const Tetrahedron& tetrahedron )
    {
        return point_point_distance(
            point, point_tetrahedron_projection( point, tetrahedron ) );
    }
} // namespace quarn
