#pragma once

#include <corvane/geometry/point.hpp>
#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>

#include "random_points.hpp"

namespace quarn::test
{
    // Adds value points of weight 1 at seeded random positions in the box
    // [low, high], valued by `function`: the same points on every run.
    template < index_t dimension, typename Function >
    void add_random_value_points( DataConstraintsManager< dimension >& data,
        unsigned seed, index_t nb_points, const Point< dimension >& low,
        const Point< dimension >& high, Function&& function )
    {
        RandomPoints random { seed };
        for ( index_t i = 0; i < nb_points; ++i )
        {
            const auto point = random.point( low, high );
            data.add_data_point( point, function( point ), 1. );
        }
    }
} // namespace quarn::test
