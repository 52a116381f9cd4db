/*
 * Gives a frame one direction vector per axis. This code builds the default axis-aligned frame and
 * derives new frames by scaling, normalizing or adding directions; each of these returns a
 * modified copy and leaves the original unchanged. The frame also acts on vectors as a matrix
 * whose rows are its directions. Only the three-dimensional frame is compiled.
 */
#include <corvane/geometry/frame.hpp>

namespace quarn
{
    // Each direction gets component `axis` set to 1, which gives the identity frame when the
    // directions start at zero.
    template < index_t dimension >
    Frame< dimension >::Frame()
    {
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            directions_[axis].set_value( axis, 1 );
        }
    }

    // Scales every direction by the same factor, so the angles between directions are kept.
    template < index_t dimension >
    Frame< dimension > Frame< dimension >::rescale( double factor ) const
    {
        Frame result { *this };
        for ( auto& direction : result.directions_ )
        {
            direction *= factor;
        }
        return result;
    }

    template < index_t dimension >
    Frame< dimension > Frame< dimension >::normalize() const
    {
        Frame result { *this };
        for ( auto& direction : result.directions_ )
        {
            // Each direction is normalized on its own; the directions are not made orthogonal.
            direction = direction.normalize();
        }
        return result;
    }

    // Axis-by-axis sum of directions; the result is not renormalized.
    template < index_t dimension >
    Frame< dimension > Frame< dimension >::operator+( const Frame& other ) const
    {
        Frame result { *this };
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            result.directions_[axis] += other.directions_[axis];
        }
        return result;
    }

    template < index_t dimension >
    Vector< dimension > Frame< dimension >::operator*(
        const Vector< dimension >& vector ) const
    {
        Vector< dimension > result;
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            // Component `axis` of the result is directions_[axis]·vector, the product with the
            // matrix whose rows are the directions.
            result.set_value( axis, directions_[axis].dot( vector ) );
        }
        return result;
    }

    template class Frame< 3 >;
} // namespace quarn
