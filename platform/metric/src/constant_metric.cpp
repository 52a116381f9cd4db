/*
 * Checks the length once, at construction, and returns it unchanged for every point and direction.
 */
#include <quarn/common/metric/constant_metric.hpp>

#include <cmath>

#include <corvane/basic/corvane_exception.hpp>

namespace quarn
{
    template < index_t dimension >
    ConstantMetric< dimension >::ConstantMetric( double length )
        : length_ { length }
    {
        // Written in negated form so that NaN fails too, along with zero, negative values and
        // infinities.
        if ( !( std::isfinite( length ) && length > 0 ) )
        {
            throw CorvaneException { "[ConstantMetric] The length must be "
                                     "finite and positive, not ",
                length };
        }
    }

    template < index_t dimension >
    double ConstantMetric< dimension >::length(
        const Point< dimension >& /*point*/,
        const Vector< dimension >& /*unit_direction*/ ) const
    {
        return length_;
    }

    template class ConstantMetric< 3 >;
} // namespace quarn
