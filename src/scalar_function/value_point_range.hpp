/*
 * Finds the spread in one pass that tracks the smallest and largest value, starting from the first
 * point; with no points the result is 0. For example, values 3, -1 and 5 give 6.
 */
#pragma once

#include <algorithm>

#include <quarn/numerics/scalar_function/data_points_manager.hpp>

namespace quarn::detail
{
    // Largest minus smallest value of the value points; 0 without any.
    template < index_t dimension >
    [[nodiscard]] double value_point_range(
        const DataPointsManager< dimension >& data )
    {
        if ( data.nb_data_points() == 0 )
        {
            return 0.;
        }
        auto lowest = data.data_point_value( 0 );
        auto highest = lowest;
        for ( index_t point = 1; point < data.nb_data_points(); ++point )
        {
            lowest = std::min( lowest, data.data_point_value( point ) );
            highest = std::max( highest, data.data_point_value( point ) );
        }
        return highest - lowest;
    }
} // namespace quarn::detail
