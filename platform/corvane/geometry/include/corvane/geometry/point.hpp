/*
 * Stores D doubles by value and provides component access, exact and tolerance-based comparison,
 * and component-wise arithmetic. Each binary operator copies *this and applies the matching
 * compound operator, so the compound operators hold all the arithmetic, and only division checks
 * its argument. The class bodies are declared extern for 2, 3 and 9 components.
 */
#pragma once

#include <array>
#include <cmath>
#include <string>

#include <corvane/basic/common.hpp>
#include <corvane/basic/corvane_exception.hpp>

namespace quarn
{
    // A position in D-space, also used as a plain D-tuple of doubles (the
    // 9 coefficients of a harmonic vector, parametric coordinates).
    template < index_t dimension >
    class Point
    {
    public:
        // Every component starts at zero through the member initialiser of values_.
        Point() = default;

        explicit Point( const std::array< double, dimension >& values )
            : values_( values )
        {
        }

        [[nodiscard]] double value( local_index_t index ) const
        {
            // std::array indexing without a bounds check, so index must be below dimension.
            return values_[index];
        }

        void set_value( local_index_t index, double value )
        {
            // Same precondition as value(): index below dimension.
            values_[index] = value;
        }

        [[nodiscard]] const std::array< double, dimension >& values() const
        {
            return values_;
        }

        [[nodiscard]] bool operator==( const Point& other ) const
        {
            // Exact, component by component: 0. and -0. compare equal, and a NaN component makes a
            // point unequal to every point, itself included.
            return values_ == other.values_;
        }

        // Lexicographic, so that points can key ordered containers.
        [[nodiscard]] bool operator<( const Point& other ) const
        {
            // The first differing component decides, e.g. (1, 5) < (2, 0).
            return values_ < other.values_;
        }

        // Closer than GLOBAL_EPSILON (strictly).
        [[nodiscard]] bool inexact_equal( const Point& other ) const
        {
            // Compares the squared distance with the squared tolerance, which avoids a square
            // root; points exactly GLOBAL_EPSILON apart are not equal.
            double distance2 { 0 };
            for ( index_t i = 0; i < dimension; i++ )
            {
                const auto diff = values_[i] - other.values_[i];
                distance2 += diff * diff;
            }
            return distance2 < GLOBAL_EPSILON * GLOBAL_EPSILON;
        }

        [[nodiscard]] Point operator+( const Point& other ) const
        {
            Point result { *this };
            result += other;
            return result;
        }

        [[nodiscard]] Point operator-( const Point& other ) const
        {
            Point result { *this };
            result -= other;
            return result;
        }

        [[nodiscard]] Point operator-() const
        {
            Point result { *this };
            // Scaling by -1. turns a zero component into -0.
            result *= -1.;
            return result;
        }

        [[nodiscard]] Point operator*( double multiplier ) const
        {
            Point result { *this };
            result *= multiplier;
            return result;
        }

        [[nodiscard]] Point operator/( double divider ) const
        {
            Point result { *this };
            result /= divider;
            return result;
        }

        Point& operator+=( const Point& other )
        {
            for ( index_t i = 0; i < dimension; i++ )
            {
                values_[i] += other.values_[i];
            }
            return *this;
        }

        Point& operator-=( const Point& other )
        {
            for ( index_t i = 0; i < dimension; i++ )
            {
                values_[i] -= other.values_[i];
            }
            return *this;
        }

        Point& operator*=( double multiplier )
        {
            for ( auto& value : values_ )
            {
                value *= multiplier;
            }
            return *this;
        }

        // Divides component by component rather than multiplying by the
        // inverse, so that exact quotients stay exact.
        Point& operator/=( double divider )
        {
            // The test is on the magnitude, so a tiny negative divider is rejected too; when it
            // throws, the point is left unchanged.
            if ( std::fabs( divider ) <= 1e-30 )
            {
                throw CorvaneException { "[Point::operator/] Cannot divide "
                                         "Point by something close to zero" };
            }
            for ( auto& value : values_ )
            {
                value /= divider;
            }
            return *this;
        }

        // Components separated by single blanks, e.g. "1 2.5 3".
        [[nodiscard]] std::string string() const;

    private:
        // The empty braces zero-initialise every component.
        std::array< double, dimension > values_ {};
    };

    template < index_t dimension >
    [[nodiscard]] Point< dimension > operator*(
        double multiplier, const Point< dimension >& point )
    {
        // Lets the scalar come first, as in 2. * p, by forwarding to the member operator*.
        return point * multiplier;
    }

    extern template class Point< 2 >;
    extern template class Point< 3 >;
    extern template class Point< 9 >;
} // namespace quarn
