/*
 * Checks that the scalar-function solvers write bit-identical node values whether they run on one
 * thread or on all of them. Each helper builds a grid of unit cells and the same 400 random value
 * points. It then runs one solver setup and returns the grid's node values as 64-bit words from
 * node_value_bits, so any difference in the last bit fails. The test passes each helper to
 * on_one_thread_and_all and compares the two results.
 */
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/numerics/scalar_function/cut_grid_fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>

#include <node_value_bits.hpp>
#include <one_thread_and_all.hpp>
#include <planar_fault_cut_grid.hpp>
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
using quarn::test::on_one_thread_and_all;

namespace
{
    // 400 seeded value points over the grid of n unit cells per axis.
    template < index_t dimension >
    DataConstraintsManager< dimension > random_data( index_t nb_cells )
    {
        DataConstraintsManager< dimension > data;
        // Setting every axis of the upper corner to nb_cells spans the whole grid, because every
        // cell has length 1.
        Point< dimension > high;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            high.set_value( axis, nb_cells );
        }
        // The value function reads only the first two coordinates, so in 3D the values do not
        // change along the third axis.
        quarn::test::add_random_value_points< dimension >( data, 7, 400,
            Point< dimension > {}, high,
            []( const Point< dimension >& point )
            { return std::sin( point.value( 0 ) ) + 0.3 * point.value( 1 ); } );
        return data;
    }

    template < index_t dimension >
    std::vector< std::uint64_t > regular_result( index_t nb_cells )
    {
        std::array< index_t, dimension > cells;
        std::array< double, dimension > lengths;
        cells.fill( nb_cells );
        lengths.fill( 1. );
        ComputationGrid< dimension > grid { Point< dimension > {}, cells,
            lengths };
        // The data is rebuilt on every call, so the one-thread run and the all-threads run see
        // identical input.
        const auto data = random_data< dimension >( nb_cells );
        FDMCurvatureMinimization< dimension > solver { grid, data };
        solver.compute_scalar_function( "f" );
        // The values are read back from the grid only after compute_scalar_function has stored "f"
        // on it.
        return quarn::test::node_value_bits( grid );
    }

    // Gradient data beside the value points, their rows switched on.
    std::vector< std::uint64_t > oriented_result( index_t nb_cells )
    {
        ComputationGrid< 3 > grid { Point< 3 > {},
            { nb_cells, nb_cells, nb_cells }, { 1., 1., 1. } };
        auto data = random_data< 3 >( nb_cells );
        // One gradient point per cell lies along the line t·(1, 0.5, 0.25). For 22 cells the last
        // one is t = 21.5, at (21.5, 10.75, 5.375), inside the grid.
        for ( index_t i = 0; i < nb_cells; ++i )
        {
            const double t = i + 0.5;
            data.add_gradient_data( Point< 3 > { { t, 0.5 * t, 0.25 * t } },
                Vector< 3 > { { std::cos( t ), 0.3, 0. } }, 1. );
        }
        FDMCurvatureMinimization< 3 > solver { grid, data };
        solver.set_orientation_data_used( true );
        solver.set_smoothing_factor( 0.3 );
        solver.compute_scalar_function( "f" );
        return quarn::test::node_value_bits( grid );
    }

    // The factor chosen by cross-validation, then the function, with
    // orientation-only gradient rows.
    std::vector< std::uint64_t > automatic_result( index_t nb_cells )
    {
        ComputationGrid< 3 > grid { Point< 3 > {},
            { nb_cells, nb_cells, nb_cells }, { 1., 1., 1. } };
        auto data = random_data< 3 >( nb_cells );
        data.add_gradient_data( Point< 3 > { { 3.5, 2.5, 4.5 } },
            Vector< 3 > { { 0.2, 0.3, 1. } }, 1. );
        FDMCurvatureMinimization< 3 > solver { grid, data };
        solver.set_orientation_data_used( true );
        solver.set_gradient_magnitude_used( false );
        solver.set_curvature_weighting( quarn::CurvatureWeighting::unit_free );
        solver.set_smoothing_factor( quarn::SmoothingChoice::automatic );
        solver.compute_scalar_function( "f" );
        auto bits = quarn::test::node_value_bits( grid );
        // The chosen smoothing factor's bits are appended, so the cross-validation choice itself
        // must also match across thread counts.
        bits.push_back(
            std::bit_cast< std::uint64_t >( solver.smoothing_factor() ) );
        return bits;
    }

    template < index_t dimension >
    std::vector< std::uint64_t > cut_result( index_t nb_cells )
    {
        std::array< index_t, dimension > cells;
        std::array< double, dimension > lengths;
        cells.fill( nb_cells );
        lengths.fill( 1. );
        Vector< dimension > normal;
        normal.set_value( 0, 1. );
        normal.set_value( 1, 0.4 );
        Point< dimension > through;
        // The plane has normal (1, 0.4) in its first two coordinates and passes through x =
        // 0.45·n, which is 18 for 40 cells.
        through.set_value( 0, 0.45 * nb_cells );
        PlanarFaultCutGrid< dimension > grid { Point< dimension > {}, cells,
            lengths, PlanarFault< dimension > { through, normal } };
        const auto data = random_data< dimension >( nb_cells );
        CutGridFDMCurvatureMinimization< dimension > solver { grid, data };
        solver.compute_scalar_function( "f" );
        return quarn::test::node_value_bits( grid );
    }
} // namespace

// Sums split by thread, rows numbered in a hash container's order or
// blocks sized by the thread count would change the last bits: the same
// input must give the same bits whatever the threads, through every solver
// path (factorisation, grid multigrid) and on cut grids.
TEST( ThreadCountDeterminism, ScalarFunctionsAreBitIdenticalOnOneThreadAndAll )
{
    using Compute = std::function< std::vector< std::uint64_t >() >;
    // Each compute lambda builds its grid, data and solver from scratch, so neither run can reuse
    // state left by the other.
    const struct
    {
        const char* name;
        Compute compute;
    } cases[] = {
        { "regular 2D, factorised", [] { return regular_result< 2 >( 30 ); } },
        { "regular 2D, multigrid", [] { return regular_result< 2 >( 110 ); } },
        { "regular 3D, multigrid", [] { return regular_result< 3 >( 22 ); } },
        { "regular 3D, orientations and smoothing factor",
            [] { return oriented_result( 22 ); } },
        { "regular 3D, automatic smoothing factor",
            [] { return automatic_result( 14 ); } },
        { "cut 2D", [] { return cut_result< 2 >( 40 ); } },
        { "cut 3D", [] { return cut_result< 3 >( 18 ); } },
    };
    for ( const auto& c : cases )
    {
        // The same case is computed twice, once on one thread and once on all of them.
        const auto [one, all] = on_one_thread_and_all( c.compute );
        // Without this check, two empty results would compare equal and hide a case that produced
        // nothing. ASSERT stops the whole test at the first such case.
        ASSERT_FALSE( one.empty() ) << c.name;
        // Vector equality compares every word, so one differing bit in any node value fails the
        // case.
        EXPECT_TRUE( one == all ) << c.name;
    }
}
