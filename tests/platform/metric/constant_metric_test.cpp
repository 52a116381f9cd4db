/*
 * Checks that ConstantMetric< 3 > gives its one length at every point and in every direction when
 * called through the Metric< 3 > interface, and that its constructor rejects zero, negative, NaN
 * and infinite lengths with a message that prints the value.
 */
#include <quarn/common/metric/constant_metric.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <exception_message.hpp>

namespace
{
    using quarn::ConstantMetric;
    using quarn::Metric;
    using quarn::Point;
    using quarn::Vector;
    using quarn::test::exception_message;

    TEST( ConstantMetric, SameLengthAtEveryPointInEveryDirection )
    {
        const ConstantMetric< 3 > constant { 0.25 };
        // Queries go through the base reference, so the answers come from the overriding length().
        const Metric< 3 >& metric = constant;
        const std::vector< Point< 3 > > points { Point< 3 > { { 0, 0, 0 } },
            Point< 3 > { { -1e6, 3.5, 1e-9 } } };
        const std::vector< Vector< 3 > > directions {
            Vector< 3 > { { 1, 0, 0 } }, Vector< 3 > { { 0, 0, -1 } },
            Vector< 3 > { { 0.6, 0.8, 0 } }, Vector< 3 > { { 2, 3, 6 } } / 7.
        };
        for ( const auto& point : points )
        {
            for ( const auto& direction : directions )
            {
                // Exact equality: the stored length must come back unchanged, even at a far point
                // and along a non-axis direction.
                EXPECT_EQ( metric.length( point, direction ), 0.25 )
                    << point.string() << " / " << direction.string();
            }
        }
    }

    TEST( ConstantMetric, RejectsLengthsThatAreNotFiniteAndPositive )
    {
        struct Case
        {
            double length;
            std::string shown;
        };
        // Each case pairs the value with how it must appear at the end of the message.
        const std::vector< Case > cases { { 0., "0" }, { -2., "-2" },
            { std::numeric_limits< double >::quiet_NaN(), "nan" },
            { std::numeric_limits< double >::infinity(), "inf" } };
        for ( const auto& [length, shown] : cases )
        {
            EXPECT_EQ( exception_message(
                           [&] { ConstantMetric< 3 > metric { length }; } ),
                "[ConstantMetric] The length must be finite and positive, "
                "not "
                    + shown );
        }
    }
} // namespace
