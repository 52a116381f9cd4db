#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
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
using quarn::local_index_t;
using quarn::Point;

namespace
{
    // Layers folded along x, valued in hundreds, as picks on horizons are.
    template < index_t dimension >
    double folded_layers( const Point< dimension >& unit_point )
    {
        const auto last = unit_point.value( dimension - 1 );
        return 300.
            * ( last
                - 0.15
                    * std::sin(
                        2. * std::numbers::pi * unit_point.value( 0 ) ) );
    }

    // 80 seeded points of the unit box, put in a model of `extent` whose
    // corner is at `offset` on every axis, and solved on `cells` cells per
    // axis over that model; returns the function at the given unit-box
    // positions.
    template < index_t dimension >
    std::vector< double > fit( double extent, double offset, index_t cells,
        CurvatureWeighting weighting,
        const std::vector< Point< dimension > >& unit_probes )
    {
        const auto place = [&]( const Point< dimension >& unit )
        {
            Point< dimension > point;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                point.set_value( axis, offset + extent * unit.value( axis ) );
            }
            return point;
        };
        DataConstraintsManager< dimension > data;
        quarn::RandomPoints random { 23 };
        for ( int i = 0; i < 80; ++i )
        {
            const auto unit = random.point< dimension >( 0., 1. );
            data.add_data_point( place( unit ), folded_layers( unit ), 1. );
        }
        std::array< index_t, dimension > counts;
        std::array< double, dimension > lengths;
        counts.fill( cells );
        lengths.fill( extent / cells );
        ComputationGrid< dimension > grid { place( Point< dimension > {} ),
            counts, lengths };
        FDMCurvatureMinimization< dimension > solver { grid, data };
        solver.set_curvature_weighting( weighting );
        solver.compute_scalar_function( "f" );
        std::vector< Point< dimension > > probes;
        for ( const auto& unit : unit_probes )
        {
            probes.push_back( place( unit ) );
        }
        return quarn::evaluate< dimension >( grid, probes ).values;
    }

    // The vertices of a grid of `cells` per axis over the unit box.
    template < index_t dimension >
    std::vector< Point< dimension > > unit_nodes( index_t cells )
    {
        std::array< index_t, dimension > counts;
        std::array< double, dimension > lengths;
        counts.fill( cells );
        lengths.fill( 1. / cells );
        const quarn::LightRegularGrid< dimension > grid { Point< dimension > {},
            counts, lengths };
        std::vector< Point< dimension > > nodes;
        for ( index_t vertex = 0; vertex < grid.nb_grid_vertices(); ++vertex )
        {
            auto point = grid.grid_point( grid.vertex_indices( vertex ) );
            // The upper faces of the box are inside its last cells.
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                point.set_value(
                    axis, std::min( point.value( axis ), 1. - 1e-12 ) );
            }
            nodes.push_back( point );
        }
        return nodes;
    }

    double largest_difference(
        const std::vector< double >& a, const std::vector< double >& b )
    {
        double largest { 0. };
        for ( std::size_t i = 0; i < a.size(); ++i )
        {
            largest = std::max( largest, std::abs( a[i] - b[i] ) );
        }
        return largest;
    }

    // The same points in metres (a 3 km model at 500 km east), kilometres
    // and a unit box give the same function at every node.
    template < index_t dimension >
    void expect_same_function_in_three_units( index_t cells )
    {
        const auto nodes = unit_nodes< dimension >( cells );
        const auto unit_box
            = fit( 1., 0., cells, CurvatureWeighting::unit_free, nodes );
        const auto range = *std::max_element( unit_box.begin(), unit_box.end() )
            - *std::min_element( unit_box.begin(), unit_box.end() );
        for ( const auto& [extent, offset] :
            { std::pair { 3000., 5e5 }, std::pair { 3., 500. } } )
        {
            EXPECT_LT( largest_difference( unit_box,
                           fit( extent, offset, cells,
                               CurvatureWeighting::unit_free, nodes ) ),
                1e-6 * range )
                << dimension << "D, extent " << extent;
        }
        // Whereas the equation-count weighting smooths with the unit.
        EXPECT_GT(
            largest_difference(
                fit( 1., 0., cells, CurvatureWeighting::equation_count, nodes ),
                fit( 3000., 5e5, cells, CurvatureWeighting::equation_count,
                    nodes ) ),
            1e-2 * range );
    }
} // namespace

TEST( CurvatureWeighting, UnitFreeGivesTheSameFunctionInAnyUnit )
{
    expect_same_function_in_three_units< 2 >( 40 );
    expect_same_function_in_three_units< 3 >( 12 );
}

// On 50 and 150 cells the unit-free function differs by what the coarse grid
// cannot resolve; the equation-count one smooths differently.
TEST( CurvatureWeighting, UnitFreeGivesTheSameFunctionOnAnyResolution )
{
    const auto nodes = unit_nodes< 2 >( 50 );
    const auto difference = [&]( CurvatureWeighting weighting )
    {
        return largest_difference( fit( 1., 0., 50, weighting, nodes ),
            fit( 1., 0., 150, weighting, nodes ) );
    };
    const auto unit_free = difference( CurvatureWeighting::unit_free );
    const auto equation_count
        = difference( CurvatureWeighting::equation_count );
    // Measured: 0.17 against 9.3, for values from 0 to 300.
    EXPECT_LT( unit_free, 0.003 * 300. );
    EXPECT_LT( 20. * unit_free, equation_count );
}
