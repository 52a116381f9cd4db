#pragma once

#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/frame.hpp>
#include <corvane/geometry/point.hpp>

namespace quarn
{
    // The solid ellipse (an ellipsoid in 3D) of the points
    // center + sum_i c_i axis_i with |c| <= 1: each frame direction is a
    // semi-axis, the frame need not be orthogonal. It is the region where the
    // anisotropic distance of that frame to the center is at most 1.
    template < index_t dimension >
    class Ellipse
    {
    public:
        Ellipse(
            const Point< dimension >& center, const Frame< dimension >& axes )
            : center_( center )
            , axes_( axes )
        {
        }

        [[nodiscard]] const Point< dimension >& center() const
        {
            return center_;
        }

        [[nodiscard]] const Frame< dimension >& axes() const
        {
            return axes_;
        }

        // The smallest box holding the ellipse.
        [[nodiscard]] BoundingBox< dimension > bounding_box() const;

    private:
        Point< dimension > center_;
        Frame< dimension > axes_;
    };

    extern template class Ellipse< 2 >;
    extern template class Ellipse< 3 >;
} // namespace quarn
