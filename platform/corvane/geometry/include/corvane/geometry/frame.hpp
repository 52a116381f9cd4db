#pragma once

#include <array>

#include <corvane/geometry/vector.hpp>

namespace quarn
{
    // D direction vectors, addressed by axis. They need not be unit or
    // orthogonal: frame fields store them scaled by a metric.
    template < index_t dimension >
    class Frame
    {
    public:
        // The unit axes.
        Frame();

        explicit Frame(
            const std::array< Vector< dimension >, dimension >& directions )
            : directions_( directions )
        {
        }

        [[nodiscard]] const Vector< dimension >& direction(
            local_index_t axis ) const
        {
            return directions_[axis];
        }

        void set_direction(
            local_index_t axis, const Vector< dimension >& direction )
        {
            directions_[axis] = direction;
        }

        [[nodiscard]] const std::array< Vector< dimension >, dimension >&
        directions() const
        {
            return directions_;
        }

        // A copy with every direction multiplied by the factor; const so that
        // a tolerance frame can be derived from a stored one.
        [[nodiscard]] Frame rescale( double factor ) const;

        // A copy with unit directions; a direction not longer than 1e-30
        // raises the Point division error.
        [[nodiscard]] Frame normalize() const;

        // Directions added axis by axis.
        [[nodiscard]] Frame operator+( const Frame& other ) const;

        // Component k is the dot product of direction k with the vector: the
        // vector's projections on the axes.
        [[nodiscard]] Vector< dimension > operator*(
            const Vector< dimension >& vector ) const;

        [[nodiscard]] bool operator==( const Frame& other ) const
        {
            return directions_ == other.directions_;
        }

    private:
        std::array< Vector< dimension >, dimension > directions_;
    };

    extern template class Frame< 3 >;
} // namespace quarn
