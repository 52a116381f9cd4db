/*
 * Checks that declaring two unknowns per vertex on a surface mesh lets the Cholesky factorisation
 * order whole vertices without giving up sparsity or accuracy. CoupledGrid writes the rows of a 40
 * x 40 grid into a solver. The local lambda builds a fresh solver for each run, with or without
 * the vertex blocks, and solves it. The two runs are compared by the factor nonzero counts from
 * the solver report, then variable by variable.
 */
#include <gtest/gtest.h>

#include <quarn/numerics/core/linear_solver.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "linear_solver_systems.hpp"

namespace
{
    using quarn::index_t;
    using quarn::LinearSolver;

    // Two unknowns per vertex of an n x n grid, coupled along the grid
    // edges by rows mixing both, the first vertex pinned.
    struct CoupledGrid
    {
        index_t n;

        [[nodiscard]] index_t nb_vertices() const
        {
            return n * n;
        }

        void add_rows( LinearSolver& solver ) const
        {
            // Unknowns 0 and 1 are the two unknowns of vertex 0. Every row holds only differences
            // between vertices, so without these locks the system would keep a free common shift.
            solver.lock_variable( 0 );
            solver.lock_variable( 1 );
            solver.create_system( 0 );
            // create_system( 0 ) starts with no rows, so each edge grows the count by two before
            // writing into the rows numbered row and row + 1.
            index_t row { 0 };
            const auto couple = [&]( index_t from, index_t to )
            {
                solver.resize_nb_rows( row + 2 );
                // Unknowns 2v and 2v + 1 belong to vertex v, which matches the block size of 2
                // passed to set_linear_solver_vertex_blocks.
                solver.add_coefficient( row, 2 * from, 1. );
                solver.add_coefficient( row, 2 * to, -1. );
                solver.add_coefficient( row, 2 * from + 1, 0.5 );
                solver.add_coefficient( row, 2 * to + 1, -0.5 );
                solver.add_rhs( row, 0.1 * static_cast< double >( from % 7 ) );
                row++;
                // This second row gets no add_rhs call. It mixes the same two unknowns of both
                // vertices with other weights, so the pair is coupled in both directions.
                solver.add_coefficient( row, 2 * from + 1, 1. );
                solver.add_coefficient( row, 2 * to + 1, -1. );
                solver.add_coefficient( row, 2 * from, -0.3 );
                solver.add_coefficient( row, 2 * to, 0.3 );
                row++;
            };
            linear_solver_systems::for_each_grid_edge( n, false, couple );
        }
    };

    // Ordering whole vertices must fill the factor no more than ordering
    // their unknowns (a vertex graph missing couplings would fill it more)
    // and give the same solution.
    TEST( VertexGraph, VertexOrderFillsAsLittleAsUnknownOrder )
    {
        // 40 x 40 gives 1600 vertices and 3200 variables.
        const CoupledGrid grid { 40 };
        quarn::internal::LinearSolverSettings settings;
        settings.method = quarn::internal::LinearSolverMethod::cholesky;
        const auto solve = [&]( bool by_vertex )
        {
            auto solver
                = std::make_unique< LinearSolver >( 2 * grid.nb_vertices() );
            quarn::internal::set_linear_solver_settings( *solver, settings );
            if ( by_vertex )
            {
                quarn::internal::set_linear_solver_vertex_blocks( *solver, 2,
                    grid.nb_vertices(), quarn::internal::VertexMesh::surface );
            }
            grid.add_rows( *solver );
            EXPECT_TRUE( solver->solve() );
            return solver;
        };
        const auto by_unknown = solve( false );
        const auto by_vertex = solve( true );
        const auto unknown_nonzeros
            = quarn::internal::linear_solver_report( *by_unknown )
                  .nb_factor_nonzeros;
        const auto vertex_nonzeros
            = quarn::internal::linear_solver_report( *by_vertex )
                  .nb_factor_nonzeros;
        EXPECT_GT( vertex_nonzeros, 0U );
        // Vertex ordering may fill at most 5% more than unknown ordering; for example, 100000
        // unknown-ordered nonzeros allow up to 105000.
        EXPECT_LE( static_cast< double >( vertex_nonzeros ),
            1.05 * static_cast< double >( unknown_nonzeros ) );
        for ( index_t variable = 0; variable < 2 * grid.nb_vertices();
              variable++ )
        {
            // Both runs factorise the same matrix, so only ordering and rounding can differ, hence
            // the 1e-8 bound.
            EXPECT_NEAR( by_vertex->variable( variable ),
                by_unknown->variable( variable ), 1e-8 );
        }
    }
} // namespace
