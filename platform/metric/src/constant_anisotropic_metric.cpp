/*
 * Builds the constant anisotropic metric: the constructor refuses axes that are not orthonormal
 * and lengths that are not finite and positive, then stores each axis divided by its length.
 * length sums the squared projections of the direction onto those scaled axes. With identity axes
 * and lengths (2, 1, 1), the scaled axes are (0.5, 0, 0), (0, 1, 0) and (0, 0, 1), so direction
 * (1, 0, 0) gives 1 / sqrt(0.25) = 2 and (0, 1, 0) gives 1.
 */
#include <quarn/common/metric/constant_anisotropic_metric.hpp>

#include <cmath>

#include <corvane/basic/corvane_exception.hpp>

namespace quarn
{
    namespace
    {
        constexpr double ORTHONORMALITY_TOLERANCE = 1e-6;

        template < index_t dimension >
        void check_orthonormal( const Frame< dimension >& axes )
        {
            for ( local_index_t i = 0; i < dimension; i++ )
            {
                // Starting j at i tests each pair once, along with each axis's own norm: for
                // dimension 3, that is six dot products.
                for ( local_index_t j = i; j < dimension; j++ )
                {
                    const double expected = i == j ? 1. : 0.;
                    const auto product
                        = axes.direction( i ).dot( axes.direction( j ) );
                    // Written so that a NaN component fails too.
                    if ( !( std::fabs( product - expected )
                             <= ORTHONORMALITY_TOLERANCE ) )
                    {
                        throw CorvaneException { "[ConstantAnisotropicMetric] "
                                                 "The axes must be "
                                                 "orthonormal: axes ",
                            i, " and ", j, " have a dot product of ", product };
                    }
                }
            }
        }
    } // namespace

    template < index_t dimension >
    ConstantAnisotropicMetric< dimension >::ConstantAnisotropicMetric(
        const Frame< dimension >& axes,
        const std::array< double, dimension >& axis_lengths )
    {
        // Checked before any scaled axis is stored.
        check_orthonormal( axes );
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            const auto length = axis_lengths[axis];
            if ( !( std::isfinite( length ) && length > 0 ) )
            {
                throw CorvaneException { "[ConstantAnisotropicMetric] The "
                                         "length of axis ",
                    axis, " must be finite and positive, not ", length };
            }
            scaled_axes_[axis] = axes.direction( axis ) / length;
        }
    }

    template < index_t dimension >
    double ConstantAnisotropicMetric< dimension >::length(
        const Point< dimension >& /*point*/,
        const Vector< dimension >& unit_direction ) const
    {
        double sum { 0 };
        for ( const auto& scaled_axis : scaled_axes_ )
        {
            const auto projection = unit_direction.dot( scaled_axis );
            sum += projection * projection;
        }
        // Multiplying by the norm cancels it: direction (2, 0, 0) in the example above gives a sum
        // of 1 and a length of 2 / 1 = 2, the same as (1, 0, 0).
        return unit_direction.length() / std::sqrt( sum );
    }

    // Instantiated here for dimension 3 only, matching the header's extern declaration.
    template class ConstantAnisotropicMetric< 3 >;
} // namespace quarn
