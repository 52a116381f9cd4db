#pragma once

#include <quarn/common/metric/metric.hpp>

namespace quarn
{
    // The same length everywhere and in every direction.
    template < index_t dimension >
    class ConstantMetric final : public Metric< dimension >
    {
    public:
        // A length that is not finite and positive is an error.
        explicit ConstantMetric( double length );

        [[nodiscard]] double length( const Point< dimension >& point,
            const Vector< dimension >& unit_direction ) const override;

    private:
        double length_;
    };

    extern template class ConstantMetric< 3 >;
} // namespace quarn
