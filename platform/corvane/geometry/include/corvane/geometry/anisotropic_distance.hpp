#pragma once

#include <corvane/geometry/frame.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/segment.hpp>
#include <corvane/geometry/triangle.hpp>

namespace quarn
{
    // Distances measured in a frame: a difference vector d counts as |c|,
    // where c are its coordinates along the frame axes (d = sum_i c_i
    // axis_i). Each axis's length is thus the unit along it, and the points
    // at distance 1 from `point` form the Ellipse of `point` and `frame`.
    // The distance to a shape is the smallest one to any of its points.
    // A frame whose axes do not span the space raises the CoordinateSystem
    // error.

    template < index_t dimension >
    [[nodiscard]] double point_segment_anisotropic_distance(
        const Point< dimension >& point, const Segment< dimension >& segment,
        const Frame< dimension >& frame );

    template < index_t dimension >
    [[nodiscard]] double point_triangle_anisotropic_distance(
        const Point< dimension >& point, const Triangle< dimension >& triangle,
        const Frame< dimension >& frame );
} // namespace quarn
