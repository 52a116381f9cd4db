#pragma once

#include <corvane/geometry/point.hpp>
#include <corvane/mesh/edged_curve.hpp>

namespace quarn
{
    // Euclidean distance from a point to an edge (segment) of a curve, for
    // AABBTree::closest_element_box over the curve's tree.
    template < index_t dimension >
    class DistanceToEdge
    {
    public:
        explicit DistanceToEdge( const EdgedCurve< dimension >& mesh )
            : mesh_( mesh )
        {
        }

        [[nodiscard]] double operator()(
            const Point< dimension >& query, index_t edge ) const;

    private:
        const EdgedCurve< dimension >& mesh_;
    };

    extern template class DistanceToEdge< 2 >;
    extern template class DistanceToEdge< 3 >;
} // namespace quarn
