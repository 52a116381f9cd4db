#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/scalar_function_evaluation.hpp>

#include <random_points.hpp>

using quarn::ComputationGrid;
using quarn::CurvatureWeighting;
using quarn::DataConstraintsManager;
using quarn::FDMCurvatureMinimization;
using quarn::index_t;
using quarn::Point;

namespace
{
    struct ValuePoint
    {
        Point< 2 > position;
        double value;
    };

    // Sparse data: 150 random points of a smooth bump-and-fold function.
    std::vector< ValuePoint > sparse_points()
    {
        quarn::RandomPoints random { 31 };
        std::vector< ValuePoint > points;
        for ( int i = 0; i < 150; ++i )
        {
            const auto p = random.point< 2 >( 0., 1. );
            const auto x = p.value( 0 );
            const auto y = p.value( 1 );
            points.push_back( { p,
                y + 0.2 * std::sin( 2. * std::numbers::pi * x )
                    + 0.3 * std::exp( -20. * ( std::pow( x - 0.6, 2 )
                                          + std::pow( y - 0.4, 2 ) ) ) } );
        }
        return points;
    }

    // Dense picks: 300 per line on five folded horizons valued 0 to 400.
    std::vector< ValuePoint > dense_picks()
    {
        quarn::RandomPoints random { 37 };
        std::vector< ValuePoint > points;
        for ( int horizon = 0; horizon < 5; ++horizon )
        {
            for ( int i = 0; i < 300; ++i )
            {
                const auto x = random.point< 2 >( 0.02, 0.98 ).value( 0 );
                const auto y = 0.15 + 0.16 * horizon
                    + 0.08 * std::sin( 2. * std::numbers::pi * x )
                    + 0.02 * horizon * std::cos( 5. * x );
                points.push_back(
                    { Point< 2 > { { x, y } }, 100. * horizon } );
            }
        }
        return points;
    }

    // RMS error at every tenth point, the function fitted to the others
    // with the given factor, or chosen automatically without one.
    double held_out_error(
        const std::vector< ValuePoint >& points, std::optional< double > factor )
    {
        DataConstraintsManager< 2 > data;
        std::vector< Point< 2 > > held_out;
        std::vector< double > expected;
        for ( std::size_t i = 0; i < points.size(); ++i )
        {
            if ( i % 10 == 0 )
            {
                held_out.push_back( points[i].position );
                expected.push_back( points[i].value );
            }
            else
            {
                data.add_data_point( points[i].position, points[i].value, 1. );
            }
        }
        ComputationGrid< 2 > grid { Point< 2 > {}, { 64, 64 },
            { 1. / 64, 1. / 64 } };
        FDMCurvatureMinimization< 2 > solver { grid, data };
        solver.set_curvature_weighting( CurvatureWeighting::unit_free );
        if ( factor )
        {
            solver.set_smoothing_factor( *factor );
        }
        else
        {
            solver.set_smoothing_factor( quarn::SmoothingChoice::automatic );
        }
        solver.compute_scalar_function( "f" );
        const auto values = quarn::evaluate< 2 >( grid, held_out ).values;
        double squared { 0. };
        for ( std::size_t i = 0; i < values.size(); ++i )
        {
            squared += std::pow( values[i] - expected[i], 2 );
        }
        if ( !factor )
        {
            std::printf( "chosen %g\n", solver.smoothing_factor() );
        }
        return std::sqrt( squared / static_cast< double >( values.size() ) );
    }

    void expect_close_to_the_best_fixed_factor(
        const std::vector< ValuePoint >& points )
    {
        double best { INFINITY };
        for ( const double factor : { 1., 0.3, 0.1, 0.03, 0.01 } )
        {
            const auto error = held_out_error( points, factor );
            std::printf( "factor %g: %g\n", factor, error );
            best = std::min( best, error );
        }
        const auto automatic = held_out_error( points, std::nullopt );
        std::printf( "auto: %g\n", automatic );
        EXPECT_LE( automatic, 1.05 * best );
    }
} // namespace

TEST( SmoothingFactorChoice, SparsePointsAsWellAsTheBestFixedFactor )
{
    expect_close_to_the_best_fixed_factor( sparse_points() );
}

TEST( SmoothingFactorChoice, DensePicksAsWellAsTheBestFixedFactor )
{
    expect_close_to_the_best_fixed_factor( dense_picks() );
}

TEST( SmoothingFactorChoice, FewPointsKeepTheFactorOne )
{
    DataConstraintsManager< 2 > data;
    for ( int i = 0; i < 5; ++i )
    {
        data.add_data_point( Point< 2 > { { 0.1 + 0.2 * i, 0.5 } }, i, 1. );
    }
    ComputationGrid< 2 > grid { Point< 2 > {}, { 8, 8 }, { 0.125, 0.125 } };
    FDMCurvatureMinimization< 2 > solver { grid, data };
    solver.set_smoothing_factor( quarn::SmoothingChoice::automatic );
    solver.compute_scalar_function( "f" );
    EXPECT_EQ( solver.smoothing_factor(), 1. );
}
