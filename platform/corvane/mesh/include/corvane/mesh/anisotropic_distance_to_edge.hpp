#pragma once

#include <corvane/geometry/coordinate_system.hpp>
#include <corvane/geometry/frame.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/mesh/edged_curve.hpp>

namespace quarn
{
    // Anisotropic distance in a fixed frame (see anisotropic_distance.hpp)
    // from a point to an edge of a curve. It can fall below the Euclidean
    // distance, so it does not suit AABBTree::closest_element_box: compare
    // it over the edges whose boxes meet the frame's Ellipse box instead,
    // which hold every edge at distance at most 1.
    template < index_t dimension >
    class AnisotropicDistanceToEdge
    {
    public:
        // A frame whose axes do not span the space raises the
        // CoordinateSystem error.
        AnisotropicDistanceToEdge( const EdgedCurve< dimension >& mesh,
            const Frame< dimension >& frame );

        [[nodiscard]] double operator()(
            const Point< dimension >& query, index_t edge ) const;

    private:
        const EdgedCurve< dimension >& mesh_;
        // Frame coordinates are linear in the point, so one system at the
        // origin serves every query.
        CoordinateSystem< dimension > frame_coordinates_;
    };

    extern template class AnisotropicDistanceToEdge< 2 >;
    extern template class AnisotropicDistanceToEdge< 3 >;
} // namespace quarn
