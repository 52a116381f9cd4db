/*
 * Euclidean distance between two points over all D components: the squared form skips the square
 * root, which is enough for comparing distances, and the plain form takes its root.
 */
#pragma once

#include <cmath>

#include <corvane/geometry/point.hpp>

namespace quarn
{
    template < index_t dimension >
    [[nodiscard]] double point_point_distance_squared(
        const Point< dimension >& point0, const Point< dimension >& point1 )
    {
        double result { 0 };
        for ( local_index_t i = 0; i < dimension; i++ )
        {
            const auto diff = point0.value( i ) - point1.value( i );
            result += diff * diff;
        }
        return result;
    }

    template < index_t dimension >
    [[nodiscard]] double point_point_distance(
        const Point< dimension >& point0, const Point< dimension >& point1 )
    {
        // Same ordering as the squared form, since the square root is increasing.
        return std::sqrt( point_point_distance_squared( point0, point1 ) );
    }
} // namespace quarn
