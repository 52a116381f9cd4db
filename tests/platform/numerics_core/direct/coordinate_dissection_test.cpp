/*
 * Tests the solver's ordering of a complex system from vertex coordinates against its ordering
 * from the matrix graph. BentSheet builds a triangulated grid curved in 3D, with two real
 * variables per vertex and two real rows per edge. solve() sets Cholesky, declares the complex
 * vertices, optionally hands over the points, then fills and solves the system. The tests compare
 * factor size, cost and solution between the two orderings, check that a singular unpinned sheet
 * is regularised until it solves, and check that the point count must match the declared vertices.
 */
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <quarn/numerics/core/linear_solver.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "linear_solver_systems.hpp"

namespace
{
    using quarn::index_t;
    using quarn::LinearSolver;

    // One complex unknown per vertex of an n x n grid bent into a quarter
    // of a cylinder, complex rows along the grid edges and diagonals (a
    // triangulated sheet), vertex 0 pinned.
    struct BentSheet
    {
        // Side of the grid; points() divides by n - 1, so n must be at least 2.
        index_t n;
        bool pinned { true };

        [[nodiscard]] index_t nb_vertices() const
        {
            return n * n;
        }

        // Vertex i + n * j lies at angle i * step * pi / 2 around the axis and at height j * step.
        // For n = 3, step is 0.5, so vertex 1 is at angle pi / 4 and height 0.
        [[nodiscard]] std::vector< std::array< double, 3 > > points() const
        {
            std::vector< std::array< double, 3 > > points;
            const auto step = 1. / static_cast< double >( n - 1 );
            for ( index_t j = 0; j < n; j++ )
            {
                for ( index_t i = 0; i < n; i++ )
                {
                    const auto angle = 0.5 * M_PI * step * i;
                    points.push_back( { std::cos( angle ), std::sin( angle ),
                        step * static_cast< double >( j ) } );
                }
            }
            return points;
        }

        void add_rows( LinearSolver& solver ) const
        {
            if ( pinned )
            {
                // Locks both real variables of vertex 0.
                solver.lock_variable( 0 );
                solver.lock_variable( 1 );
            }
            // Horizontal and vertical edges plus one diagonal per cell. For n = 160 this is 50880
            // + 25281 = 76161 edges, so 152322 rows.
            const auto nb_edges = 2 * n * ( n - 1 ) + ( n - 1 ) * ( n - 1 );
            solver.create_system( 2 * nb_edges );
            index_t row { 0 };
            // The two rows are the real and imaginary parts of c (z_from - z_to) = b, with c =
            // c_re + i c_im. Only the real row gets a right-hand side, 0.1 * (from % 7). Every row
            // holds differences only, so adding one complex constant to all vertices leaves it
            // unchanged; pinning vertex 0 removes that freedom.
            const auto couple = [&]( index_t from, index_t to )
            {
                const auto c_re = 1. + 0.1 * static_cast< double >( from % 5 );
                const auto c_im = 0.2 * static_cast< double >( to % 3 ) - 0.3;
                solver.add_coefficient( row, 2 * from, c_re );
                solver.add_coefficient( row, 2 * to, -c_re );
                solver.add_coefficient( row, 2 * from + 1, -c_im );
                solver.add_coefficient( row, 2 * to + 1, c_im );
                solver.add_rhs( row, 0.1 * static_cast< double >( from % 7 ) );
                row++;
                solver.add_coefficient( row, 2 * from, c_im );
                solver.add_coefficient( row, 2 * to, -c_im );
                solver.add_coefficient( row, 2 * from + 1, c_re );
                solver.add_coefficient( row, 2 * to + 1, -c_re );
                row++;
            };
            linear_solver_systems::for_each_grid_edge( n, true, couple );
        }
    };

    // Checks success with EXPECT, so a failed solve is reported but the solver is still returned
    // for inspection.
    std::unique_ptr< LinearSolver > solve( const BentSheet& sheet,
        bool with_points, double relative_regularization = 1e-12 )
    {
        quarn::internal::LinearSolverSettings settings;
        settings.method = quarn::internal::LinearSolverMethod::cholesky;
        settings.relative_regularization = relative_regularization;
        auto solver
            = std::make_unique< LinearSolver >( 2 * sheet.nb_vertices() );
        quarn::internal::set_linear_solver_settings( *solver, settings );
        // Declares two consecutive variables per vertex as one complex unknown; the points given
        // next must have one entry per vertex.
        quarn::internal::set_linear_solver_complex_vertices(
            *solver, sheet.nb_vertices() );
        if ( with_points )
        {
            quarn::internal::set_linear_solver_vertex_points(
                *solver, sheet.points() );
        }
        sheet.add_rows( *solver );
        EXPECT_TRUE( solver->solve() );
        return solver;
    }

    // Cutting the sheet by planes orders it about as well as partitioning
    // its graph, and the solution does not depend on the order.
    TEST( CoordinateDissection, OrdersASurfaceAsWellAsGraphPartitioning )
    {
        // 25600 vertices, so 51200 real variables.
        const BentSheet sheet { 160 };
        const auto by_graph = solve( sheet, false );
        const auto by_points = solve( sheet, true );
        const auto& graph_report
            = quarn::internal::linear_solver_report( *by_graph );
        const auto& points_report
            = quarn::internal::linear_solver_report( *by_points );
        // A different order: the points were used.
        EXPECT_NE(
            points_report.nb_factor_nonzeros, graph_report.nb_factor_nonzeros );
        // The point-based order may cost at most 15% more factor nonzeros and 25% more flops than
        // the graph order.
        EXPECT_LT( static_cast< double >( points_report.nb_factor_nonzeros ),
            1.15 * static_cast< double >( graph_report.nb_factor_nonzeros ) );
        EXPECT_LT(
            points_report.factor_flops, 1.25 * graph_report.factor_flops );
        double largest_difference { 0 };
        double largest_value { 0 };
        for ( index_t variable = 0; variable < 2 * sheet.nb_vertices();
              variable++ )
        {
            largest_difference = std::max( largest_difference,
                std::abs( by_points->variable( variable )
                    - by_graph->variable( variable ) ) );
            largest_value = std::max(
                largest_value, std::abs( by_graph->variable( variable ) ) );
        }
        // The tolerance is relative to the largest magnitude of the graph-ordered solution.
        EXPECT_LT( largest_difference, 1e-9 * largest_value );

        // Reproducible: the halves are dissected concurrently.
        const auto again = solve( sheet, true );
        for ( index_t variable = 0; variable < 2 * sheet.nb_vertices();
              variable++ )
        {
            ASSERT_EQ(
                again->variable( variable ), by_points->variable( variable ) );
        }
    }

    // Nothing pinned and no regularisation: the matrix is singular, so the
    // halves or the separator fail to factorise until the regularisation
    // grows; the solution then still satisfies the equations.
    TEST( CoordinateDissection, SingularSplitSystemsGetRegularised )
    {
        // Unpinned, with zero starting regularisation, the constant shift leaves the matrix
        // singular.
        const BentSheet sheet { 160, false };
        const auto solver = solve( sheet, true, 0 );
        const auto& report = quarn::internal::linear_solver_report( *solver );
        // A positive final regularisation shows that it had to grow, and the small residual shows
        // the equations still hold.
        EXPECT_GT( report.regularization, 0 );
        EXPECT_LT( report.relative_residual, 1e-8 );
    }

    TEST( CoordinateDissection, PointsMustMatchTheDeclaredVertices )
    {
        // Eight real variables are four complex vertices.
        LinearSolver solver { 8 };
        quarn::internal::set_linear_solver_complex_vertices( solver, 4 );
        // One point for four vertices must throw; four points, all at the origin, are accepted.
        EXPECT_THROW( quarn::internal::set_linear_solver_vertex_points(
                          solver, { { 0., 0., 0. } } ),
            quarn::CorvaneException );
        EXPECT_NO_THROW( quarn::internal::set_linear_solver_vertex_points(
            solver, std::vector< std::array< double, 3 > >( 4 ) ) );
    }
} // namespace
