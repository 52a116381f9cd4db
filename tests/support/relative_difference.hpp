#pragma once

#include <algorithm>
#include <cmath>
#include <span>

namespace quarn::test
{
    // Largest difference between two vectors over the largest magnitude of
    // the expected one (the difference itself when that is zero).
    [[nodiscard]] inline double relative_difference(
        std::span< const double > expected, std::span< const double > actual )
    {
        double largest { 0 };
        double difference { 0 };
        for ( std::size_t i = 0; i < expected.size(); i++ )
        {
            largest = std::max( largest, std::abs( expected[i] ) );
            difference
                = std::max( difference, std::abs( expected[i] - actual[i] ) );
        }
        return largest > 0 ? difference / largest : difference;
    }
} // namespace quarn::test
