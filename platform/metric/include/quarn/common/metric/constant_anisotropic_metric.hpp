#pragma once

#include <array>

#include <corvane/geometry/frame.hpp>
#include <quarn/common/metric/metric.hpp>

namespace quarn
{
    // The same lengths everywhere, varying with the direction: the length
    // along u is the radius along u of the ellipsoid whose semi-axes are the
    // frame's directions scaled by the axis lengths,
    //   1 / sqrt( sum_i ( u . d_i )^2 / l_i^2 ).
    template < index_t dimension >
    class ConstantAnisotropicMetric final : public Metric< dimension >
    {
    public:
        // The axes must be orthonormal (to 1e-6) and every length finite and
        // positive.
        ConstantAnisotropicMetric( const Frame< dimension >& axes,
            const std::array< double, dimension >& axis_lengths );

        // Only the direction of `unit_direction` matters, not its norm, so
        // that rounding in the caller's normalisation does not leak in.
        [[nodiscard]] double length( const Point< dimension >& point,
            const Vector< dimension >& unit_direction ) const override;

    private:
        // Each axis divided by its length: the query is then one dot product
        // per axis.
        std::array< Vector< dimension >, dimension > scaled_axes_;
    };

    extern template class ConstantAnisotropicMetric< 3 >;
} // namespace quarn
