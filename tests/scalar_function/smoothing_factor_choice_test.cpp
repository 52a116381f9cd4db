/*
 * Tests the automatic smoothing factor of FDMCurvatureMinimization on a 48 × 48 grid over the unit
 * square. test_error fits a function to some points with a fixed or an automatic factor, then
 * returns the RMS error at other points. The automatic choice must come within 5 % of the best of
 * five fixed factors, both on sparse samples of a smooth function and on dense picks along folded
 * horizons. A last test checks that five points leave the factor at 1.
 */
#include <algorithm>
#include <array>
#include <cmath>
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

    // y plus a sine fold of amplitude 0.2 along x and a Gaussian bump of height 0.3 centred at
    // (0.6, 0.4).
    double bump_and_fold( const Point< 2 >& p )
    {
        const auto x = p.value( 0 );
        const auto y = p.value( 1 );
        return y + 0.2 * std::sin( 2. * std::numbers::pi * x )
            + 0.3
            * std::exp(
                -20. * ( std::pow( x - 0.6, 2 ) + std::pow( y - 0.4, 2 ) ) );
    }

    // Seeded random points of a smooth bump-and-fold function.
    std::vector< ValuePoint > sparse_points( unsigned seed, int count )
    {
        // A fixed seed gives the same points on every run, so the comparison is repeatable.
        quarn::RandomPoints random { seed };
        std::vector< ValuePoint > points;
        for ( int i = 0; i < count; ++i )
        {
            const auto p = random.point< 2 >( 0., 1. );
            points.push_back( { p, bump_and_fold( p ) } );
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
                // Horizon k lies near y = 0.15 + 0.16k, folded by a sine of amplitude 0.08 and a
                // cosine term that grows with k. Across all horizons y stays between 0.07 and
                // 0.95, inside the grid.
                const auto y = 0.15 + 0.16 * horizon
                    + 0.08 * std::sin( 2. * std::numbers::pi * x )
                    + 0.02 * horizon * std::cos( 5. * x );
                points.push_back( { Point< 2 > { { x, y } }, 100. * horizon } );
            }
        }
        return points;
    }

    // RMS error at the test points of the function fitted to the others
    // with the given factor, or chosen automatically without one.
    double test_error( const std::vector< ValuePoint >& fitted,
        const std::vector< ValuePoint >& tested,
        std::optional< double > factor )
    {
        DataConstraintsManager< 2 > data;
        for ( const auto& point : fitted )
        {
            data.add_data_point( point.position, point.value, 1. );
        }
        // 48 cells of 1/48 cover [0, 1]², where all the points lie.
        ComputationGrid< 2 > grid { Point< 2 > {}, { 48, 48 },
            { 1. / 48, 1. / 48 } };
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
        std::vector< Point< 2 > > positions;
        for ( const auto& point : tested )
        {
            positions.push_back( point.position );
        }
        // Values come back in the order of positions, so values[i] pairs with tested[i].
        const auto values = quarn::evaluate< 2 >( grid, positions ).values;
        double squared { 0. };
        for ( std::size_t i = 0; i < values.size(); ++i )
        {
            squared += std::pow( values[i] - tested[i].value, 2 );
        }
        return std::sqrt( squared / static_cast< double >( values.size() ) );
    }

    // The automatic choice predicts the test points within 5 % of the best
    // of the fixed factors.
    void expect_close_to_the_best_fixed_factor(
        const std::vector< ValuePoint >& fitted,
        const std::vector< ValuePoint >& tested )
    {
        // Starting from infinity, the first factor's error always replaces it.
        double best { INFINITY };
        for ( const double factor : { 1., 0.3, 0.1, 0.03, 0.01 } )
        {
            best = std::min( best, test_error( fitted, tested, factor ) );
        }
        EXPECT_LE( test_error( fitted, tested, std::nullopt ), 1.05 * best );
    }
} // namespace

// 150 points; the error is measured at 2,000 other points of the function.
TEST( SmoothingFactorChoice, SparsePointsAsWellAsTheBestFixedFactor )
{
    expect_close_to_the_best_fixed_factor(
        sparse_points( 31, 150 ), sparse_points( 32, 2000 ) );
}

// Every tenth pick is held out.
TEST( SmoothingFactorChoice, DensePicksAsWellAsTheBestFixedFactor )
{
    std::vector< ValuePoint > fitted;
    std::vector< ValuePoint > held_out;
    const auto picks = dense_picks();
    // Indices 0, 10, 20 and so on out of 1,500 picks give 150 held-out points and 1,350 fitted
    // ones.
    for ( std::size_t i = 0; i < picks.size(); ++i )
    {
        ( i % 10 == 0 ? held_out : fitted ).push_back( picks[i] );
    }
    expect_close_to_the_best_fixed_factor( fitted, held_out );
}

TEST( SmoothingFactorChoice, FewPointsKeepTheFactorOne )
{
    DataConstraintsManager< 2 > data;
    for ( int i = 0; i < 5; ++i )
    {
        // Five points on y = 0.5 at x = 0.1, 0.3, ..., 0.9, with values 0 to 4.
        data.add_data_point( Point< 2 > { { 0.1 + 0.2 * i, 0.5 } }, i, 1. );
    }
    ComputationGrid< 2 > grid { Point< 2 > {}, { 8, 8 }, { 0.125, 0.125 } };
    FDMCurvatureMinimization< 2 > solver { grid, data };
    solver.set_smoothing_factor( quarn::SmoothingChoice::automatic );
    solver.compute_scalar_function( "f" );
    // With so few points the automatic choice must leave the factor at exactly 1.
    EXPECT_EQ( solver.smoothing_factor(), 1. );
}
