#pragma once

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>

namespace quarn
{
    template < index_t dimension >
    class Triangle;

    // Axis-aligned box, closed on every side. A default box is empty: its
    // min is +infinity and its max -infinity, so that adding anything to it
    // gives exactly that thing's extent.
    template < index_t dimension >
    class BoundingBox
    {
    public:
        BoundingBox();

        [[nodiscard]] const Point< dimension >& min() const
        {
            return min_;
        }

        [[nodiscard]] const Point< dimension >& max() const
        {
            return max_;
        }

        // True until a point or a non-empty box has been added.
        [[nodiscard]] bool is_empty() const;

        void add_point( const Point< dimension >& point );

        void add_box( const BoundingBox& box );

        // Points on the boundary are contained.
        [[nodiscard]] bool contains( const Point< dimension >& point ) const;

        // Boxes that only touch intersect; an empty box intersects nothing.
        [[nodiscard]] bool intersects( const BoundingBox& box ) const;

        // As intersects, but boxes apart by at most GLOBAL_EPSILON along
        // every axis count too: a rounding gap does not separate them.
        [[nodiscard]] bool epsilon_intersects( const BoundingBox& box ) const;

        // Closed test on the filled triangle: touching counts. A flat
        // triangle is tested as the segment or point it is.
        [[nodiscard]] bool intersects(
            const Triangle< dimension >& triangle ) const;

        // Meaningful for a non-empty box only.
        [[nodiscard]] Point< dimension > center() const;

        // From min to max; meaningful for a non-empty box only.
        [[nodiscard]] Vector< dimension > diagonal() const;

    private:
        Point< dimension > min_;
        Point< dimension > max_;
    };

    extern template class BoundingBox< 2 >;
    extern template class BoundingBox< 3 >;
} // namespace quarn
