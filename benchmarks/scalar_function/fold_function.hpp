#pragma once

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>
#include <quarn/numerics/scalar_function/computation_grid.hpp>
#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>
#include <quarn/numerics/scalar_function/scalar_function_evaluation.hpp>

// The fold the scalar-function benchmarks reconstruct on the unit square or
// cube, f = x + 0.5 sin( 2 pi y ) z (in 2D, times x), with seeded random
// points and the error measured at seeded random test points.
namespace quarn::bench
{
    template < index_t dimension >
    double fold( const Point< dimension >& p )
    {
        const double wave
            = 0.5 * std::sin( 2. * std::numbers::pi * p.value( 1 ) );
        return p.value( 0 ) + wave * p.value( dimension == 3 ? 2 : 0 );
    }

    template < index_t dimension >
    Vector< dimension > fold_gradient( const Point< dimension >& p )
    {
        constexpr local_index_t LAST = dimension - 1;
        const double angle = 2. * std::numbers::pi * p.value( 1 );
        const double factor = p.value( dimension == 3 ? 2 : 0 );
        Vector< dimension > gradient;
        gradient.set_value( 0, 1. );
        gradient.set_value( 1, std::numbers::pi * std::cos( angle ) * factor );
        gradient.set_value( dimension == 3 ? LAST : 0,
            gradient.value( dimension == 3 ? LAST : 0 )
                + 0.5 * std::sin( angle ) );
        return gradient;
    }

    template < index_t dimension >
    Point< dimension > random_point( std::mt19937& generator )
    {
        std::uniform_real_distribution< double > unit { 0., 1. };
        Point< dimension > point;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            point.set_value( axis, unit( generator ) );
        }
        return point;
    }

    // Value points of the fold, of weight 1, at random positions drawn from
    // the seed 7.
    template < index_t dimension >
    DataConstraintsManager< dimension > fold_value_points( index_t nb_points )
    {
        std::mt19937 generator { 7 };
        DataConstraintsManager< dimension > data;
        for ( index_t i = 0; i < nb_points; ++i )
        {
            const auto point = random_point< dimension >( generator );
            data.add_data_point( point, fold( point ), 1. );
        }
        return data;
    }

    // RMS difference between the computed function and the fold at 10,000
    // seeded random points; NaN if one of them is outside the active cells.
    template < index_t dimension >
    double fold_rms_error( const ComputationGrid< dimension >& grid )
    {
        constexpr int NB_TEST_POINTS = 10000;
        std::mt19937 generator { 11 };
        std::vector< Point< dimension > > points;
        for ( int i = 0; i < NB_TEST_POINTS; ++i )
        {
            points.push_back( random_point< dimension >( generator ) );
        }
        const auto values = evaluate< dimension >( grid, points ).values;
        double squared { 0. };
        for ( int i = 0; i < NB_TEST_POINTS; ++i )
        {
            squared += std::pow( values[i] - fold( points[i] ), 2 );
        }
        return std::sqrt( squared / NB_TEST_POINTS );
    }
} // namespace quarn::bench
