/*
 * Measures how far a point lies from a segment or triangle in the coordinates of a frame rather
 * than in plain space. The frame directions, anchored at the query point, form a coordinate
 * system. The shape's vertices are mapped into it, and the ordinary Euclidean point-shape distance
 * is taken there, so the result is the smallest coordinate length reaching the shape. Two- and
 * three-dimensional versions are compiled.
 */
#include <corvane/geometry/anisotropic_distance.hpp>

#include <corvane/geometry/coordinate_system.hpp>
#include <corvane/geometry/distance.hpp>

namespace quarn
{
    // The frame coordinates are an affine image of space, so shapes map to
    // shapes of the same kind and the smallest |c| is a plain Euclidean
    // distance to the origin there.

    template < index_t dimension >
    double point_segment_anisotropic_distance( const Point< dimension >& point,
        const Segment< dimension >& segment, const Frame< dimension >& frame )
    {
        // Anchoring the system at the query point makes that point the origin of the new
        // coordinates. The constructor throws when the frame directions do not span the space, so
        // a flat frame gives an exception, not a distance.
        const CoordinateSystem< dimension > system { frame.directions(),
            point };
        // A segment maps to a segment under this affine change. Mapping its two endpoints is
        // therefore enough for the ordinary point-segment distance to apply.
        return point_segment_distance( Point< dimension > {},
            Segment< dimension > { system.coordinates( segment.vertex( 0 ) ),
                system.coordinates( segment.vertex( 1 ) ) } );
    }

    // Same construction as for segments: the three mapped vertices describe the image triangle
    // exactly.
    template < index_t dimension >
    double point_triangle_anisotropic_distance( const Point< dimension >& point,
        const Triangle< dimension >& triangle, const Frame< dimension >& frame )
    {
        const CoordinateSystem< dimension > system { frame.directions(),
            point };
        return point_triangle_distance( Point< dimension > {},
            Triangle< dimension > { system.coordinates( triangle.vertex( 0 ) ),
                system.coordinates( triangle.vertex( 1 ) ),
                system.coordinates( triangle.vertex( 2 ) ) } );
    }

    // Only these four combinations are compiled here; other dimensions fail at link time.
    template double point_segment_anisotropic_distance(
        const Point< 2 >&, const Segment< 2 >&, const Frame< 2 >& );
    template double point_segment_anisotropic_distance(
        const Point< 3 >&, const Segment< 3 >&, const Frame< 3 >& );
    template double point_triangle_anisotropic_distance(
        const Point< 2 >&, const Triangle< 2 >&, const Frame< 2 >& );
    template double point_triangle_anisotropic_distance(
        const Point< 3 >&, const Triangle< 3 >&, const Frame< 3 >& );
} // namespace quarn
