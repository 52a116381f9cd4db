#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <exception_message.hpp>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/geometry/vector.hpp>
#include <quarn/numerics/scalar_function/cut_grid_fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/scalar_function_evaluation.hpp>

#include <node_value_bits.hpp>
#include <planar_fault_cut_grid.hpp>
#include <random_points.hpp>
#include <random_value_points.hpp>

using quarn::ComputationGrid;
using quarn::CutGridFDMCurvatureMinimization;
using quarn::DataConstraintsManager;
using quarn::FDMCurvatureMinimization;
using quarn::index_t;
using quarn::local_index_t;
using quarn::PlanarFault;
using quarn::PlanarFaultCutGrid;
using quarn::Point;
using quarn::Vector;
using quarn::test::exception_message;

namespace
{
    // The gradient of the computed function at the point.
    template < index_t dimension >
    Vector< dimension > computed_gradient(
        const ComputationGrid< dimension >& grid,
        const Point< dimension >& point )
    {
        const std::vector< Point< dimension > > points { point };
        return quarn::evaluate< dimension >( grid, points ).gradients.front();
    }

    template < index_t dimension >
    Vector< dimension > affine_gradient()
    {
        if constexpr ( dimension == 2 )
        {
            return Vector< 2 > { { 2., -3. } };
        }
        else
        {
            return Vector< 3 > { { 1., 0.25, -2. } };
        }
    }

    template < index_t dimension >
    double affine( const Point< dimension >& point )
    {
        return 0.5
            + affine_gradient< dimension >().dot(
                Vector< dimension > { point } );
    }

    // An affine function is determined by its
    // gradient and one value, and has no curvature:
    // gradient data and a single value point must
    // give it back at every node, on a grid whose
    // cells are not square.
    template < index_t dimension >
    void check_affine_from_gradients()
    {
        std::array< index_t, dimension > cells;
        std::array< double, dimension > lengths;
        cells.fill( 10 );
        lengths.fill( 0.1 );
        lengths[0] = 0.15;
        ComputationGrid< dimension > grid { Point< dimension > {}, cells,
            lengths };
        DataConstraintsManager< dimension > data;
        Point< dimension > center;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            center.set_value( axis, 0.43 );
        }
        data.add_data_point( center, affine( center ), 1. );
        quarn::RandomPoints random { 5 };
        for ( int i = 0; i < 40; ++i )
        {
            data.add_gradient_data( random.point< dimension >( 0., 1. ),
                affine_gradient< dimension >(), 1. );
        }
        FDMCurvatureMinimization< dimension > solver { grid, data };
        solver.set_orientation_data_used( true );
        solver.compute_scalar_function( "f" );
        for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
        {
            const auto point = grid.grid_point(
                grid.grid_vertex_indices_from_value_node( node ) );
            ASSERT_NEAR( grid.get_node_value( node ), affine( point ), 1e-6 )
                << dimension << "D node " << node;
        }
    }
} // namespace

TEST( FDMOrientationRows, ReproduceAnAffineFunctionFromGradientsAndOneValue )
{
    check_affine_from_gradients< 2 >();
    check_affine_from_gradients< 3 >();
}

// Two value points across the centre leave the slope's direction free; a
// tangent along the diagonal there fixes it: f = 0.5 + 2.5 ( x - y ) has no
// curvature and meets all three data, so the tangent must hold exactly.
// Without the row the level lines stay square to the two points.
TEST( FDMOrientationRows, TangentRowHoldsOnTheResult )
{
    const Point< 2 > where { { 0.55, 0.45 } };
    const auto tangent = Vector< 2 > { { 1., 1. } } * 3.; // not unit on purpose
    const auto cosine_to_tangent = [&]( bool used )
    {
        ComputationGrid< 2 > grid { Point< 2 > {}, { 20, 20 }, { 0.05, 0.05 } };
        DataConstraintsManager< 2 > data;
        data.add_data_point( Point< 2 > { { 0.3, 0.5 } }, 0., 1. );
        data.add_data_point( Point< 2 > { { 0.7, 0.5 } }, 1., 1. );
        data.add_tangential_data( where, Vector< 2 > { tangent }, 1. );
        FDMCurvatureMinimization< 2 > solver { grid, data };
        solver.set_orientation_data_used( used );
        solver.compute_scalar_function( "f" );
        const auto gradient = computed_gradient( grid, where );
        return gradient.dot( Vector< 2 > { tangent } ) / tangent.length()
            / gradient.length();
    };
    EXPECT_NEAR( cosine_to_tangent( false ), std::sqrt( 0.5 ), 1e-3 );
    EXPECT_NEAR( cosine_to_tangent( true ), 0., 1e-6 );
}

// Without the calls, and with them set to their
// defaults, the solvers give the very same bits
// as before the options existed, orientation data
// or not.
TEST( FDMOrientationRows, DefaultsLeaveResultsUnchanged )
{
    DataConstraintsManager< 2 > data;
    quarn::test::add_random_value_points< 2 >( data, 9, 60, Point< 2 > {},
        Point< 2 > { { 8., 8. } },
        []( const Point< 2 >& point )
        { return std::sin( point.value( 0 ) ) + 0.2 * point.value( 1 ); } );
    data.add_gradient_data(
        Point< 2 > { { 3.3, 4.1 } }, Vector< 2 > { { 1., 1. } }, 1. );
    data.add_tangential_data(
        Point< 2 > { { 5.2, 2.7 } }, Vector< 2 > { { 0., 1. } }, 1. );
    const auto regular = [&]( bool set_defaults )
    {
        ComputationGrid< 2 > grid { Point< 2 > {}, { 8, 8 }, { 1., 1. } };
        FDMCurvatureMinimization< 2 > solver { grid, data };
        if ( set_defaults )
        {
            solver.set_orientation_data_used( false );
            solver.set_smoothing_factor( 1. );
        }
        solver.compute_scalar_function( "f" );
        return quarn::test::node_value_bits( grid );
    };
    const auto cut = [&]( bool set_defaults )
    {
        PlanarFaultCutGrid< 2 > grid { Point< 2 > {}, { 8, 8 }, { 1., 1. },
            PlanarFault< 2 > {
                Point< 2 > { { 4.3, 0. } }, Vector< 2 > { { 1., 0.3 } } } };
        CutGridFDMCurvatureMinimization< 2 > solver { grid, data };
        if ( set_defaults )
        {
            solver.set_orientation_data_used( false );
            solver.set_smoothing_factor( 1. );
        }
        solver.compute_scalar_function( "f" );
        return quarn::test::node_value_bits( grid );
    };
    EXPECT_EQ( regular( false ), regular( true ) );
    EXPECT_EQ( cut( false ), cut( true ) );
}

TEST( FDMOrientationRows, SmoothingFactorScalesTheCurvatureWeight )
{
    ComputationGrid< 2 > grid { Point< 2 > {}, { 10, 10 }, { 1., 1. } };
    DataConstraintsManager< 2 > data;
    // A spike that no smooth function fits: zeros all around a one.
    data.add_data_point( Point< 2 > { { 5., 5. } }, 1., 1. );
    for ( const auto& [x, y] : { std::pair { 4., 5. }, std::pair { 6., 5. },
              std::pair { 5., 4. }, std::pair { 5., 6. } } )
    {
        data.add_data_point( Point< 2 > { { x, y } }, 0., 1. );
    }
    const auto misfit = [&]( double factor )
    {
        FDMCurvatureMinimization< 2 > solver { grid, data };
        solver.set_smoothing_factor( factor );
        solver.compute_scalar_function( "f" );
        const auto node = grid.value_node_from_grid_vertex_indices( { 5, 5 } );
        return std::fabs( grid.get_node_value( node.value() ) - 1. );
    };
    // Less smoothing follows the spike more closely.
    EXPECT_LT( misfit( 0.1 ), 0.5 * misfit( 1. ) );
    EXPECT_GT( misfit( 10. ), misfit( 1. ) );

    FDMCurvatureMinimization< 2 > solver { grid, data };
    for ( const double wrong :
        std::array { 0., -1., std::numeric_limits< double >::quiet_NaN(),
            std::numeric_limits< double >::infinity() } )
    {
        EXPECT_THROW(
            solver.set_smoothing_factor( wrong ), quarn::CorvaneException )
            << wrong;
    }
    EXPECT_EQ( exception_message( [&] { solver.set_smoothing_factor( 0. ); } ),
        "[FDMCurvatureMinimization::set_"
        "smoothing_factor] The smoothing factor "
        "must be positive and finite, got 0" );
}

// Dips everywhere, the fault included, and a
// single value point per side: a gradient row
// reading nodes across the fault would feel the
// 0.3 jump of the layers f = z, shifted on the
// positive side of an oblique fault.
TEST( FDMOrientationRows, CutGridDataStayOnTheirSideOfTheFault )
{
    constexpr index_t N = 16;
    DataConstraintsManager< 3 > data;
    data.add_data_point( Point< 3 > { { 0.2, 0.5, 0.4 } }, 0.4, 1. );
    data.add_data_point( Point< 3 > { { 0.8, 0.5, 0.4 } }, 0.7, 1. );
    quarn::RandomPoints random { 17 };
    for ( int i = 0; i < 300; ++i )
    {
        data.add_gradient_data(
            random.point< 3 >( 0., 1. ), Vector< 3 > { { 0., 0., 1. } }, 1. );
    }
    PlanarFaultCutGrid< 3 > grid { Point< 3 > {}, { N, N, N },
        { 1. / N, 1. / N, 1. / N },
        PlanarFault< 3 > { Point< 3 > { { 0.52, 0.5, 0.5 } },
            Vector< 3 > { { 1., 0.35, 0.2 } } } };
    const auto shift = [&]( const Point< 3 >& point, index_t shifted_side )
    { return grid.side( point ) == shifted_side ? 0.3 : 0.; };
    CutGridFDMCurvatureMinimization< 3 > solver { grid, data };
    solver.set_orientation_data_used( true );
    solver.compute_scalar_function( "f" );
    for ( index_t node = 0; node < grid.ComputationGrid< 3 >::nb_value_nodes();
          ++node )
    {
        const auto point = grid.grid_point(
            grid.grid_vertex_indices_from_value_node( node ) );
        ASSERT_NEAR( grid.get_node_value( node ),
            point.value( 2 ) + shift( point, 1 ), 1e-5 )
            << node;
    }
    for ( const auto& [ghost, derivatives] : grid.ghost_nodes_derivatives() )
    {
        const auto point = grid.grid_point(
            grid.grid_vertex_indices_from_ghost_node( ghost ) );
        // A ghost continues the layer of the side
        // opposite its vertex.
        ASSERT_NEAR( grid.get_node_value( ghost ),
            point.value( 2 ) + shift( point, 0 ), 1e-5 )
            << "ghost " << ghost;
    }
}

// Three layers valued 0, 100 and 200 folded along x, four contacts each and a
// dozen unit normals on the middle one: the normals' magnitude is far from
// the function's (about 500), so only their direction can be honoured. Used
// for their orientation, they make the fold follow every dip within 5°.
TEST( FDMOrientationRows, FoldFollowsItsDipsWithoutTheirMagnitude )
{
    constexpr double AMPLITUDE = 0.12;
    const auto fold_height = []( double x )
    { return AMPLITUDE * std::sin( 2. * std::numbers::pi * x ); };
    DataConstraintsManager< 3 > data;
    quarn::RandomPoints random { 17 };
    for ( int layer = 0; layer < 3; ++layer )
    {
        for ( int i = 0; i < 4; ++i )
        {
            auto point = random.point< 3 >( 0.1, 0.9 );
            point.set_value(
                2, 0.3 + 0.2 * layer + fold_height( point.value( 0 ) ) );
            data.add_data_point( point, 100. * layer, 1. );
        }
    }
    std::vector< Point< 3 > > dips;
    for ( int i = 0; i < 12; ++i )
    {
        auto point = random.point< 3 >( 0.1, 0.9 );
        point.set_value( 2, 0.5 + fold_height( point.value( 0 ) ) );
        const auto slope = 2. * std::numbers::pi * AMPLITUDE
            * std::cos( 2. * std::numbers::pi * point.value( 0 ) );
        const Vector< 3 > normal { { -slope, 0., 1. } };
        data.add_gradient_data( point, normal / normal.length(), 1. );
        dips.push_back( point );
    }
    ComputationGrid< 3 > grid { Point< 3 > {}, { 16, 16, 16 },
        { 1. / 16, 1. / 16, 1. / 16 } };
    FDMCurvatureMinimization< 3 > solver { grid, data };
    solver.set_orientation_data_used( true );
    solver.set_gradient_magnitude_used( false );
    solver.set_curvature_weighting( quarn::CurvatureWeighting::unit_free );
    solver.compute_scalar_function( "f" );
    const auto gradients = quarn::evaluate< 3 >( grid, dips ).gradients;
    for ( index_t dip = 0; dip < dips.size(); ++dip )
    {
        const auto& normal = data.gradient_data_value( dip );
        const auto cosine
            = gradients[dip].dot( normal ) / gradients[dip].length();
        EXPECT_GT( cosine, std::cos( 5. * std::numbers::pi / 180. ) )
            << "dip " << dip << " at " << dips[dip].string() << ": "
            << std::acos( std::min( cosine, 1. ) ) * 180. / std::numbers::pi
            << " degrees";
    }
}
