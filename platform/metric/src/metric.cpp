/*
 * Defines Metric's virtual destructor and instantiates Metric for dimension 3.
 */
#include <quarn/common/metric/metric.hpp>

namespace quarn
{
    template < index_t dimension >
    Metric< dimension >::~Metric() = default;

    template class Metric< 3 >;
} // namespace quarn
