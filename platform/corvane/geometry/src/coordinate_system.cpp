/*
 * Implements an affine coordinate system given by an origin and one axis vector per dimension; the
 * axes need be neither orthogonal nor of unit length. The constructor computes the dual basis
 * once, throwing when the axes nearly fail to span the space. coordinates maps a global point to
 * local values by dotting its offset from the origin with the dual vectors. global_coordinates
 * rebuilds the global point as the origin plus the weighted axes, so the two maps invert each
 * other.
 */
#include <corvane/geometry/coordinate_system.hpp>

#include <cmath>

namespace quarn
{
    namespace
    {
        // Below this ratio of |determinant| to the product of the axis
        // lengths, the axes are taken as flat: coordinates would be noise.
        constexpr double MIN_RELATIVE_VOLUME = 1e-12;

        // |determinant| over the product of the axis lengths is 1 for orthogonal axes and tends to
        // 0 as they flatten, so scaling the axes does not change the outcome. The negated form
        // also rejects a NaN determinant.
        void check_volume( double determinant, double length_product )
        {
            if ( !( std::fabs( determinant )
                     > MIN_RELATIVE_VOLUME * length_product ) )
            {
                throw CorvaneException { "[CoordinateSystem::CoordinateSystem] "
                                         "Axes do not span the space "
                                         "(determinant ",
                    determinant, ")" };
            }
        }

        std::array< Vector< 2 >, 2 > dual_basis(
            const std::array< Vector< 2 >, 2 >& axes )
        {
            const auto& a = axes[0];
            const auto& b = axes[1];
            const auto determinant
                = a.value( 0 ) * b.value( 1 ) - a.value( 1 ) * b.value( 0 );
            check_volume( determinant, a.length() * b.length() );
            const auto inverse = 1. / determinant;
            // Rows of the inverse of the matrix whose columns are a and b, so dual[i]·axis[j] is 1
            // when i equals j and 0 otherwise. For a=(2,0), b=(0,1): determinant 2, and the dual
            // vectors are (0.5,0) and (0,1).
            return { Vector< 2 > { { b.value( 1 ), -b.value( 0 ) } } * inverse,
                Vector< 2 > { { -a.value( 1 ), a.value( 0 ) } } * inverse };
        }

        std::array< Vector< 3 >, 3 > dual_basis(
            const std::array< Vector< 3 >, 3 >& axes )
        {
            const auto& a = axes[0];
            const auto& b = axes[1];
            const auto& c = axes[2];
            const auto b_cross_c = b.cross( c );
            const auto determinant = a.dot( b_cross_c );
            check_volume( determinant, a.length() * b.length() * c.length() );
            // Multiplied by the inverse: tiny but well-shaped axes have a
            // determinant below the Point division threshold.
            const auto inverse = 1. / determinant;
            // Each dual vector is the cross product of the other two axes over the triple product.
            // It is therefore orthogonal to those two and has dot product 1 with its own axis.
            return { b_cross_c * inverse, c.cross( a ) * inverse,
                a.cross( b ) * inverse };
        }
    } // namespace

    // Throws CorvaneException for flat axes, so every constructed system holds a usable dual
    // basis.
    template < index_t dimension >
    CoordinateSystem< dimension >::CoordinateSystem(
        const std::array< Vector< dimension >, dimension >& directions,
        const Point< dimension >& origin )
        : directions_( directions )
        , origin_( origin )
        , dual_( dual_basis( directions ) )
    {
    }

    template < index_t dimension >
    Point< dimension > CoordinateSystem< dimension >::coordinates(
        const Point< dimension >& point ) const
    {
        const Vector< dimension > relative { origin_, point };
        Point< dimension > result;
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            // Component along an axis is its dual vector dotted with the offset. For
            // non-orthogonal axes this differs from projecting onto directions_[axis], which would
            // not invert global_coordinates.
            result.set_value( axis, dual_[axis].dot( relative ) );
        }
        return result;
    }

    template < index_t dimension >
    Point< dimension > CoordinateSystem< dimension >::global_coordinates(
        const Point< dimension >& coordinates ) const
    {
        Point< dimension > result { origin_ };
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            // Inverse of coordinates: origin plus each axis scaled by its coordinate.
            result += directions_[axis] * coordinates.value( axis );
        }
        return result;
    }

    template class CoordinateSystem< 2 >;
    template class CoordinateSystem< 3 >;
} // namespace quarn
