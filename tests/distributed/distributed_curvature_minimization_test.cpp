/*
 * Checks that the MPI-distributed curvature minimization gives the same node values as the
 * single-process FDMCurvatureMinimization on the same grid and value points, in 2D and 3D. It also
 * checks that the distributed solver throws with no value points, or with a grid too small to
 * split. Every process runs the whole-grid solve itself, and only rank 0 hands the points to the
 * distributed solver. Each process then compares the vertices it owns. A sum over the processes
 * checks that the owned points add up to every point except the one outside the grid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <quarn/numerics/scalar_function/computation_grid.hpp>
#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>

#include "distributed_curvature_minimization.hpp"
#include "random_points.hpp"

namespace
{
    using quarn::index_t;
    using quarn::local_index_t;

    // Cells per axis and cell length per axis; an axis has one more vertex than it has cells.
    template < index_t dimension >
    struct GridCase
    {
        quarn::Point< dimension > origin;
        std::array< index_t, dimension > cells;
        std::array< double, dimension > lengths;
    };

    // The last coordinate plus a small sine term on each other axis gives a smooth surface that is
    // not a plane. In 2D the point (0, y) gets the value y.
    template < index_t dimension >
    double folded( const quarn::Point< dimension >& point )
    {
        double value = point.value( dimension - 1 );
        for ( index_t axis = 0; axis + 1 < dimension; ++axis )
        {
            value += 0.3 * std::sin( 0.7 * point.value( axis ) );
        }
        return value;
    }

    // Random points inside, and the places where the rows differ: a point
    // on an interior vertex (one row through each of its cells), on a face,
    // beside the border (no enlarged row) and outside (counted, no row).
    template < index_t dimension >
    std::vector< quarn::DistributedValuePoint< dimension > > value_points(
        const GridCase< dimension >& grid )
    {
        quarn::Point< dimension > low;
        quarn::Point< dimension > high;
        quarn::Point< dimension > on_vertex;
        quarn::Point< dimension > on_face;
        quarn::Point< dimension > at_border;
        quarn::Point< dimension > outside;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            const auto start = grid.origin.value( axis );
            const auto length = grid.lengths[axis];
            low.set_value( axis, start );
            high.set_value( axis, start + grid.cells[axis] * length );
            // Five cells along every axis is an interior vertex, since every case here has more
            // than 5 cells per axis.
            on_vertex.set_value( axis, start + 5 * length );
            // Exactly 4 cells on axis 0 and a fraction on the other axes (3.5, then 3.6) puts the
            // point on a face between cells.
            on_face.set_value(
                axis, start + ( axis == 0 ? 4. : 3.4 + axis * 0.1 ) * length );
            at_border.set_value(
                axis, start + ( axis == 1 ? 0.2 : 2.5 ) * length );
            // Two cells before the origin on axis 0, so outside the grid; the count check at the
            // end expects exactly this point to be unowned.
            outside.set_value( axis, start - ( axis == 0 ? 2. : 0. ) * length );
        }
        std::vector< quarn::DistributedValuePoint< dimension > > points;
        quarn::RandomPoints random { 17 };
        for ( int i = 0; i < 400; ++i )
        {
            // Random positions with weights cycling 1, 2, 3 and a fixed seed; values are set after
            // all positions are chosen, so the special points also follow folded.
            points.push_back( { random.point( low, high ), 0., 1. + i % 3 } );
        }
        for ( const auto& point : { on_vertex, on_face, at_border, outside } )
        {
            points.push_back( { point, 0., 2. } );
        }
        for ( auto& point : points )
        {
            point.value = folded( point.position );
        }
        return points;
    }

    // Solves on the whole grid in this process, and on the grid split
    // between the processes with the points given by the first one only;
    // every process compares its vertices.
    template < index_t dimension >
    void expect_same_values_as_single_process(
        const GridCase< dimension >& grid_case )
    {
        quarn::NumericsScalarFunctionLibrary::initialize();
        const auto points = value_points( grid_case );
        quarn::DataConstraintsManager< dimension > data;
        for ( const auto& point : points )
        {
            data.add_data_point( point.position, point.value, point.weight );
        }
        quarn::ComputationGrid< dimension > grid { grid_case.origin,
            grid_case.cells, grid_case.lengths };
        // The single-process solve logs only errors, and the previous level is restored
        // afterwards.
        const auto level = quarn::Logger::level();
        quarn::Logger::set_level( quarn::Logger::Level::error );
        quarn::FDMCurvatureMinimization< dimension > { grid, data }
            .compute_scalar_function( "single" );
        quarn::Logger::set_level( level );

        int rank { 0 };
        MPI_Comm_rank( MPI_COMM_WORLD, &rank );
        quarn::DistributedCurvatureMinimization< dimension > distributed {
            MPI_COMM_WORLD, grid_case.origin, grid_case.cells, grid_case.lengths
        };
        // Ranks other than 0 pass an empty span, so the solver must share the points out itself.
        distributed.set_value_points( rank == 0
                ? std::span<
                    const quarn::DistributedValuePoint< dimension > > { points }
                : std::span<
                    const quarn::DistributedValuePoint< dimension > > {} );
        const auto report = distributed.compute_scalar_function();
        EXPECT_LT( report.relative_residual, 1e-10 );

        const auto& box = distributed.owned_vertices();
        double largest_difference { 0. };
        auto vertex = box.first;
        index_t nb_compared { 0 };
        // A vertex is kept only if it lies in [first, first + count) on every axis of this
        // process's box.
        for ( index_t index = 0; index < grid.nb_grid_vertices(); ++index )
        {
            vertex = grid.vertex_indices( index );
            bool owned { true };
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                owned = owned && vertex[axis] >= box.first[axis]
                    && vertex[axis] < box.first[axis] + box.count[axis];
            }
            if ( !owned )
            {
                continue;
            }
            ++nb_compared;
            largest_difference = std::max( largest_difference,
                std::abs( distributed.value( vertex )
                    - grid.get_node_value( index ) ) );
        }
        // Every process must own at least one vertex, so no process passes with nothing compared.
        EXPECT_GT( nb_compared, 0u );
        // Both solvers stop at a normal-equation residual of 1e-10 relative
        // to its right-hand side (measured: 6e-8 apart on values of about 2;
        // 2e-10 when PETSc goes on to 1e-14).
        EXPECT_LT( largest_difference, 1e-6 );

        // Each point inside the grid belongs to one process.
        const auto nb_owned
            = static_cast< int >( distributed.owned_value_points().size() );
        int nb_owned_total { 0 };
        // Adds the owned counts of all processes, so that each process sees the same total.
        MPI_Allreduce(
            &nb_owned, &nb_owned_total, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD );
        // One less than all points, because the outside point has no owner.
        EXPECT_EQ( nb_owned_total, static_cast< int >( points.size() ) - 1 );
    }
} // namespace

TEST( DistributedCurvatureMinimization, same_values_as_single_process_3d )
{
    // 16 × 12 × 8 cells, that is 17 × 13 × 9 vertices.
    expect_same_values_as_single_process< 3 >(
        { quarn::Point< 3 > { { -1., 2., 0.5 } }, { 16, 12, 8 },
            { 0.5, 0.7, 0.9 } } );
}

TEST( DistributedCurvatureMinimization, same_values_as_single_process_2d )
{
    expect_same_values_as_single_process< 2 >(
        { quarn::Point< 2 > { { 3., -2. } }, { 24, 20 }, { 1., 0.6 } } );
}

TEST( DistributedCurvatureMinimization, no_value_point_throws_everywhere )
{
    // No process receives any value point, so every process should throw.
    quarn::DistributedCurvatureMinimization< 3 > distributed { MPI_COMM_WORLD,
        quarn::Point< 3 > {}, { 8, 8, 8 }, { 1., 1., 1. } };
    distributed.set_value_points( {} );
    EXPECT_THROW(
        (void)distributed.compute_scalar_function(), quarn::CorvaneException );
}

TEST( DistributedCurvatureMinimization, grid_too_small_throws_everywhere )
{
    int nb_processes { 1 };
    MPI_Comm_size( MPI_COMM_WORLD, &nb_processes );
    // With a single process the whole grid always fits, so the split can only fail with two or
    // more.
    if ( nb_processes == 1 )
    {
        GTEST_SKIP() << "one process always fits";
    }
    // 3 vertices per axis cannot give every process 2 along some axis.
    EXPECT_THROW(
        ( quarn::DistributedCurvatureMinimization< 3 > { MPI_COMM_WORLD,
            quarn::Point< 3 > {}, { 2, 2, 2 }, { 1., 1., 1. } } ),
        quarn::CorvaneException );
}
