#pragma once

#include <absl/types/span.h>

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/triangle.hpp>

namespace quarn
{
    // Whether two filled triangles meet anywhere but at what they share.
    // Vertices with identical coordinates are shared: triangles meeting only
    // at a shared vertex, or along a shared edge, do not intersect, while
    // any other common point (a crossing, a coplanar overlap, or a touch
    // away from shared vertices) makes them intersect. Identical triangles
    // share everything and do not intersect.
    //
    // Triangles within 1e-10 of their longest edge from each other's plane
    // are taken as coplanar. A flat triangle (area negligible next to its
    // longest edge squared) intersects nothing. Touching configurations
    // other than shared vertices and edges are decided in floating point.
    [[nodiscard]] bool triangle_triangle_intersection_detection(
        const Triangle< 3 >& triangle0, const Triangle< 3 >& triangle1 );

    // The same test for polygons given by their vertices in order, each
    // polygon standing for the fan of triangles from its first vertex
    // (exact for convex planar polygons). Polygons on the same corners are
    // the same polygon, whatever corner each list starts from, and do not
    // intersect. A polygon of fewer than three vertices intersects nothing.
    [[nodiscard]] bool polygons_intersection_detection(
        absl::Span< const Point< 3 > > polygon0,
        absl::Span< const Point< 3 > > polygon1 );
} // namespace quarn
