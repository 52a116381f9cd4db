#pragma once

#include <array>

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>

namespace quarn
{
    // An origin and D axes that span the space but need not be unit or
    // orthogonal. Coordinates are the coefficients c of
    // point = origin + sum_i c_i axis_i.
    template < index_t dimension >
    class CoordinateSystem
    {
    public:
        // Axes whose volume is negligible next to the product of their
        // lengths (or a zero axis) raise a CorvaneException.
        CoordinateSystem(
            const std::array< Vector< dimension >, dimension >& directions,
            const Point< dimension >& origin );

        [[nodiscard]] const Point< dimension >& origin() const
        {
            return origin_;
        }

        [[nodiscard]] const Vector< dimension >& direction(
            local_index_t axis ) const
        {
            return directions_[axis];
        }

        [[nodiscard]] Point< dimension > coordinates(
            const Point< dimension >& point ) const;

        [[nodiscard]] Point< dimension > global_coordinates(
            const Point< dimension >& coordinates ) const;

    private:
        std::array< Vector< dimension >, dimension > directions_;
        Point< dimension > origin_;
        // dual_[i] . directions_[j] is 1 when i == j, else 0: the rows of
        // the inverse of the axis matrix, computed once.
        std::array< Vector< dimension >, dimension > dual_;
    };

    extern template class CoordinateSystem< 2 >;
    extern template class CoordinateSystem< 3 >;
} // namespace quarn
