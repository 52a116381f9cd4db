#pragma once

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/segment.hpp>
#include <corvane/geometry/tetrahedron.hpp>
#include <corvane/geometry/triangle.hpp>

namespace quarn
{
    // The point of the segment closest to `point`. A vertex comes back
    // exactly when it is the closest point; a zero-length segment projects
    // everything onto vertex 0.
    template < index_t dimension >
    [[nodiscard]] Point< dimension > point_segment_projection(
        const Point< dimension >& point, const Segment< dimension >& segment );

    // The point of the (filled) triangle closest to `point`. A flat triangle
    // is handled as the union of its edges.
    template < index_t dimension >
    [[nodiscard]] Point< dimension > point_triangle_projection(
        const Point< dimension >& point,
        const Triangle< dimension >& triangle );

    // The point of the solid tetrahedron closest to `point`: the point
    // itself when it lies inside or on the boundary, else its projection on
    // the nearest facet. A flat tetrahedron is the union of its facets.
    [[nodiscard]] Point< 3 > point_tetrahedron_projection(
        const Point< 3 >& point, const Tetrahedron& tetrahedron );
} // namespace quarn
