/*
 * Implements an axis-aligned box in 2 or 3 dimensions, kept as a min and a max corner. A new box
 * starts inverted, min at +infinity and max at -infinity, so it reads as empty and the first added
 * point sets both corners through std::min and std::max. add_point and add_box grow the box. The
 * two box-box tests share one overlap helper that differs only by the tolerance added to the gaps.
 */
#include <corvane/geometry/bounding_box.hpp>

#include <algorithm>
#include <limits>

namespace quarn
{
    namespace
    {
        template < index_t dimension >
        Point< dimension > filled( double value )
        {
            std::array< double, dimension > values;
            values.fill( value );
            return Point< dimension > { values };
        }
    } // namespace

    // With these corners any point passed to add_point replaces both of them, so no first-point
    // case is needed.
    template < index_t dimension >
    BoundingBox< dimension >::BoundingBox()
        : min_(
            filled< dimension >( std::numeric_limits< double >::infinity() ) )
        , max_( filled< dimension >(
              -std::numeric_limits< double >::infinity() ) )
    {
    }

    // Empty when any axis has min above max. A box holding a single point has min equal to max and
    // is not empty.
    template < index_t dimension >
    bool BoundingBox< dimension >::is_empty() const
    {
        for ( local_index_t i = 0; i < dimension; i++ )
        {
            if ( min_.value( i ) > max_.value( i ) )
            {
                return true;
            }
        }
        return false;
    }

    template < index_t dimension >
    void BoundingBox< dimension >::add_point( const Point< dimension >& point )
    {
        for ( local_index_t i = 0; i < dimension; i++ )
        {
            min_.set_value( i, std::min( min_.value( i ), point.value( i ) ) );
            max_.set_value( i, std::max( max_.value( i ), point.value( i ) ) );
        }
    }

    // Empty boxes are skipped: their infinite corners fed to add_point would stretch this box to
    // infinity on every axis.
    template < index_t dimension >
    void BoundingBox< dimension >::add_box( const BoundingBox& box )
    {
        if ( box.is_empty() )
        {
            return;
        }
        add_point( box.min_ );
        add_point( box.max_ );
    }

    // Closed test, so points on the boundary count as inside. An empty box rejects every finite
    // point, because its min is +infinity.
    template < index_t dimension >
    bool BoundingBox< dimension >::contains(
        const Point< dimension >& point ) const
    {
        for ( local_index_t i = 0; i < dimension; i++ )
        {
            if ( point.value( i ) < min_.value( i )
                || point.value( i ) > max_.value( i ) )
            {
                return false;
            }
        }
        return true;
    }

    namespace
    {
        // Boxes overlap when their intervals overlap on every axis, and tolerance widens the gap
        // that still counts. With tolerance 0.1, [0,1] and [1.05,2] overlap since 1+0.1 is not
        // below 1.05. With tolerance 0, touching faces count as overlap.
        template < index_t dimension >
        bool overlap( const BoundingBox< dimension >& box0,
            const BoundingBox< dimension >& box1, double tolerance )
        {
            // An empty box never overlaps anything, including another empty box.
            if ( box0.is_empty() || box1.is_empty() )
            {
                return false;
            }
            for ( local_index_t i = 0; i < dimension; i++ )
            {
                if ( box0.max().value( i ) + tolerance < box1.min().value( i )
                    || box1.max().value( i ) + tolerance
                        < box0.min().value( i ) )
                {
                    return false;
                }
            }
            return true;
        }
    } // namespace

    template < index_t dimension >
    bool BoundingBox< dimension >::intersects( const BoundingBox& box ) const
    {
        return overlap( *this, box, 0. );
    }

    template < index_t dimension >
    bool BoundingBox< dimension >::epsilon_intersects(
        const BoundingBox& box ) const
    {
        // Same test as intersects, with GLOBAL_EPSILON of slack on each axis.
        return overlap( *this, box, GLOBAL_EPSILON );
    }

    template < index_t dimension >
    Point< dimension > BoundingBox< dimension >::center() const
    {
        // Meaningful only for a non-empty box: an empty one has infinite corners of opposite
        // signs, and their sum is NaN.
        return ( min_ + max_ ) / 2.;
    }

    template < index_t dimension >
    Vector< dimension > BoundingBox< dimension >::diagonal() const
    {
        // Vector from the min corner to the max corner; its components are the side lengths of the
        // box.
        return Vector< dimension > { min_, max_ };
    }

    template class BoundingBox< 2 >;
    template class BoundingBox< 3 >;
} // namespace quarn
