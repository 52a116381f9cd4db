#pragma once

#include <cmath>

#include <corvane/geometry/point.hpp>

namespace quarn
{
    // A displacement. It shares the storage, comparisons, text form and the
    // checked division of Point (so a zero-length normalisation reports the
    // Point division error), and its own arithmetic keeps the Vector type.
    // Mixed Point/Vector arithmetic falls back to Point: point + vector is a
    // point.
    template < index_t dimension >
    class Vector : public Point< dimension >
    {
    public:
        Vector() = default;

        explicit Vector( const std::array< double, dimension >& values )
            : Point< dimension >( values )
        {
        }

        explicit Vector( const Point< dimension >& point )
            : Point< dimension >( point )
        {
        }

        // The displacement that carries `from` onto `to`.
        Vector( const Point< dimension >& from, const Point< dimension >& to )
            : Point< dimension >( to - from )
        {
        }

        [[nodiscard]] double length2() const
        {
            return dot( *this );
        }

        [[nodiscard]] double length() const
        {
            return std::sqrt( length2() );
        }

        // The unit vector of the same direction; a length not above 1e-30
        // raises the Point division error.
        [[nodiscard]] Vector normalize() const
        {
            return *this / length();
        }

        [[nodiscard]] double dot( const Vector& other ) const
        {
            double result { 0 };
            for ( local_index_t i = 0; i < dimension; i++ )
            {
                result += this->value( i ) * other.value( i );
            }
            return result;
        }

        // A member template: clang 14 instantiates the constrained members of
        // an explicitly instantiated class, even those of other dimensions.
        template < index_t d = dimension >
        [[nodiscard]] Vector cross( const Vector& other ) const
            requires( d == 3 )
        {
            return Vector { { this->value( 1 ) * other.value( 2 )
                    - this->value( 2 ) * other.value( 1 ),
                this->value( 2 ) * other.value( 0 )
                    - this->value( 0 ) * other.value( 2 ),
                this->value( 0 ) * other.value( 1 )
                    - this->value( 1 ) * other.value( 0 ) } };
        }

        using Point< dimension >::operator+;
        using Point< dimension >::operator-;

        [[nodiscard]] Vector operator+( const Vector& other ) const
        {
            Vector result { *this };
            result += other;
            return result;
        }

        [[nodiscard]] Vector operator-( const Vector& other ) const
        {
            Vector result { *this };
            result -= other;
            return result;
        }

        [[nodiscard]] Vector operator-() const
        {
            return Vector { Point< dimension >::operator-() };
        }

        [[nodiscard]] Vector operator*( double multiplier ) const
        {
            return Vector { Point< dimension >::operator*( multiplier ) };
        }

        [[nodiscard]] Vector operator/( double divider ) const
        {
            return Vector { Point< dimension >::operator/( divider ) };
        }

        Vector& operator+=( const Vector& other )
        {
            Point< dimension >::operator+=( other );
            return *this;
        }

        Vector& operator-=( const Vector& other )
        {
            Point< dimension >::operator-=( other );
            return *this;
        }

        Vector& operator*=( double multiplier )
        {
            Point< dimension >::operator*=( multiplier );
            return *this;
        }

        Vector& operator/=( double divider )
        {
            Point< dimension >::operator/=( divider );
            return *this;
        }
    };

    template < index_t dimension >
    [[nodiscard]] Vector< dimension > operator*(
        double multiplier, const Vector< dimension >& vector )
    {
        return vector * multiplier;
    }

    extern template class Vector< 2 >;
    extern template class Vector< 3 >;
    extern template class Vector< 9 >;
} // namespace quarn
