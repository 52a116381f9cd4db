/*
 * Tests the conjugate gradient solver with a multigrid over vertex blocks against Cholesky and
 * against plain CG, on systems built by the mesh_systems helpers. MeshSystem bundles a fill
 * callback with the variable count and the block layout passed to set_linear_solver_vertex_blocks.
 * solve sets the settings, declares the blocks when asked, fills, solves, and returns the values
 * with the solver's report. The fill callbacks capture the mesh by reference, so a MeshSystem must
 * not outlive its mesh.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>

#include <quarn/numerics/core/linear_solver.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "mesh_systems.hpp"

namespace
{
    using quarn::index_t;
    using quarn::LinearSolver;
    using quarn::internal::LinearSolverMethod;
    using quarn::internal::LinearSolverReport;
    using quarn::internal::LinearSolverSettings;
    using quarn::test::AlignedHarmonicSystem;
    using quarn::test::ConnectionSystem;
    using quarn::test::MeshGraph;

    // A mesh system as the solver sees it: how to fill it, its variables,
    // and how its caller describes them by vertex.
    struct MeshSystem
    {
        std::string name;
        index_t nb_variables;
        // Variables per block, given to set_linear_solver_vertex_blocks.
        index_t block_size;
        // Number of blocks; in connection_system with block size 2 it counts pairs, not mesh
        // vertices.
        index_t nb_vertices;
        // Called on a fresh solver in solve; it rebuilds its system from the captured mesh on each
        // call.
        std::function< void( LinearSolver& ) > fill;
    };

    MeshSystem harmonic_system( const MeshGraph& mesh )
    {
        // One block of SIZE variables per mesh vertex.
        return { "harmonic", AlignedHarmonicSystem { mesh }.nb_variables(),
            AlignedHarmonicSystem::SIZE, mesh.nb_vertices(),
            [&mesh]( LinearSolver& solver )
            { AlignedHarmonicSystem { mesh }.fill( solver, 7 ); } };
    }

    // The pairs of one frame axis, or the six unknowns of a vertex, as
    // blocks.
    MeshSystem connection_system( const MeshGraph& mesh, index_t block_size )
    {
        const ConnectionSystem system { mesh };
        // Blocks are counted as nb_variables / block_size, so block size 2 gives three times the
        // blocks of size 6; the name carries the size for the trace.
        return { "connection" + std::to_string( block_size ),
            system.nb_variables(), block_size,
            system.nb_variables() / block_size,
            [&mesh]( LinearSolver& solver )
            { ConnectionSystem { mesh }.fill( solver, 7 ); } };
    }

    // The harmonic system with one vertex's first slot locked: its blocks
    // are no longer copies of one operator.
    MeshSystem harmonic_system_with_a_lock( const MeshGraph& mesh )
    {
        auto system = harmonic_system( mesh );
        system.name = "harmonic with a lock";
        system.fill = [&mesh]( LinearSolver& solver )
        {
            AlignedHarmonicSystem { mesh }.fill( solver, 7 );
            // First slot of the middle vertex; it is set and locked after fill, so its value stays
            // 0.25.
            const auto variable
                = AlignedHarmonicSystem::SIZE * ( mesh.nb_vertices() / 2 );
            solver.set_variable( variable, 0.25 );
            solver.lock_variable( variable );
        };
        return system;
    }

    struct Solved
    {
        std::vector< double > values;
        LinearSolverReport report;
    };

    Solved solve( const MeshSystem& system, LinearSolverMethod method,
        bool vertex_blocks )
    {
        LinearSolver solver { system.nb_variables };
        LinearSolverSettings settings;
        settings.method = method;
        // 0 with vertex blocks, NO_ID otherwise; the reference solves never declare blocks.
        settings.multigrid_min_unknowns = vertex_blocks ? 0 : quarn::NO_ID;
        settings.cg_tolerance = 1e-12;
        quarn::internal::set_linear_solver_settings( solver, settings );
        if ( vertex_blocks )
        {
            quarn::internal::set_linear_solver_vertex_blocks(
                solver, system.block_size, system.nb_vertices );
        }
        system.fill( solver );
        EXPECT_TRUE( solver.solve() );
        Solved solved;
        // The report supplies the method, level count, residual and iterations that the tests
        // check.
        solved.report = quarn::internal::linear_solver_report( solver );
        for ( index_t v = 0; v < system.nb_variables; v++ )
        {
            solved.values.push_back( solver.variable( v ) );
        }
        return solved;
    }

    Solved solve_with_vertex_blocks( const MeshSystem& system )
    {
        return solve( system, LinearSolverMethod::conjugate_gradient, true );
    }

    // The multigrid over the vertices must reach the factorisation's
    // solution on every kind of mesh system: copies of an edge Laplacian
    // tied by free parameters, coupled rotations with locked pairs (by
    // pairs or by vertex), and copies broken by a locked variable.
    TEST( BlockMultigridPreconditioner, MatchesTheFactorisation )
    {
        // Each system is solved twice from scratch: Cholesky without blocks as the reference, then
        // CG with vertex blocks.
        const auto mesh = quarn::test::lattice_mesh( 9, 3 );
        for ( const auto& system : { harmonic_system( mesh ),
                  connection_system( mesh, 6 ), connection_system( mesh, 2 ),
                  harmonic_system_with_a_lock( mesh ) } )
        {
            SCOPED_TRACE( system.name );
            const auto direct
                = solve( system, LinearSolverMethod::cholesky, false );
            const auto multigrid = solve_with_vertex_blocks( system );
            EXPECT_EQ( multigrid.report.method,
                LinearSolverMethod::conjugate_gradient );
            // More than one level means the vertex blocks were actually coarsened.
            EXPECT_GT( multigrid.report.multigrid_levels, 1 );
            EXPECT_LT( multigrid.report.relative_residual, 1e-10 );
            double largest { 0 };
            for ( const auto value : direct.values )
            {
                largest = std::max( largest, std::abs( value ) );
            }
            // A solution larger than 0.1 keeps the scaled bound 1e-7 * largest meaningful and
            // rules out a zero answer.
            ASSERT_GT( largest, 0.1 );
            for ( index_t v = 0; v < system.nb_variables; v++ )
            {
                ASSERT_NEAR(
                    multigrid.values[v], direct.values[v], 1e-7 * largest )
                    << "variable " << v;
            }
        }
    }

    TEST( BlockMultigridPreconditioner, LockedVariablesKeepTheirValues )
    {
        const auto mesh = quarn::test::lattice_mesh( 7, 5 );
        const ConnectionSystem system { mesh };
        LinearSolver solver { system.nb_variables() };
        LinearSolverSettings settings;
        settings.method = LinearSolverMethod::conjugate_gradient;
        settings.multigrid_min_unknowns = 0;
        quarn::internal::set_linear_solver_settings( solver, settings );
        quarn::internal::set_linear_solver_vertex_blocks(
            solver, ConnectionSystem::SIZE, mesh.nb_vertices() );
        // No cg_tolerance is set here, so the default applies; only the locked values and the
        // level count are checked.
        system.fill( solver, 3 );
        solver.solve();
        index_t nb_locked { 0 };
        // Checks even indices only; when v is locked, v and v + 1 must hold exactly 1 and 0.
        for ( index_t v = 0; v < system.nb_variables(); v += 2 )
        {
            if ( solver.is_variable_locked( v ) )
            {
                nb_locked++;
                EXPECT_EQ( solver.variable( v ), 1. );
                EXPECT_EQ( solver.variable( v + 1 ), 0. );
            }
        }
        // At least one locked pair, so the loop checked something.
        EXPECT_GT( nb_locked, 0 );
        EXPECT_GT(
            quarn::internal::linear_solver_report( solver ).multigrid_levels,
            1 );
    }

    // The point of aggregating whole vertices: the iterations barely grow
    // with the mesh (eight times more vertices here), where the Jacobi
    // preconditioner's grow with its diameter.
    TEST( BlockMultigridPreconditioner, IterationsStayFlat )
    {
        const auto small_mesh = quarn::test::lattice_mesh( 8, 3 );
        const auto large_mesh = quarn::test::lattice_mesh( 16, 3 );
        // Each pair is the same kind of system on the smaller and the larger lattice.
        for ( const auto& [small, large] :
            { std::pair { harmonic_system( small_mesh ),
                  harmonic_system( large_mesh ) },
                std::pair { connection_system( small_mesh, 6 ),
                    connection_system( large_mesh, 6 ) } } )
        {
            SCOPED_TRACE( small.name );
            const auto few
                = solve_with_vertex_blocks( small ).report.iterations;
            const auto more
                = solve_with_vertex_blocks( large ).report.iterations;
            const auto jacobi
                = solve( large, LinearSolverMethod::conjugate_gradient, false )
                      .report.iterations;
            // Block multigrid may need at most 4 more iterations on the larger mesh, and fewer
            // than a fifth of plain CG's there.
            EXPECT_LE( more, few + 4 );
            EXPECT_LT( 5 * more, jacobi );
        }
    }

    // Two solves, one of them on a single thread, give the same bits.
    TEST( BlockMultigridPreconditioner, IsDeterministic )
    {
        const auto mesh = quarn::test::lattice_mesh( 10, 4 );
        for ( const auto& system :
            { harmonic_system( mesh ), connection_system( mesh, 6 ) } )
        {
            SCOPED_TRACE( system.name );
            const auto first = solve_with_vertex_blocks( system );
            const auto again = [&]
            {
                // Limits TBB to one thread until the lambda returns and the control is destroyed.
                const tbb::global_control one_thread {
                    tbb::global_control::max_allowed_parallelism, 1
                };
                return solve_with_vertex_blocks( system );
            }();
            EXPECT_EQ( first.report.iterations, again.report.iterations );
            // memcmp compares raw bytes, which is stricter than == on doubles.
            EXPECT_EQ( std::memcmp( first.values.data(), again.values.data(),
                           first.values.size() * sizeof( double ) ),
                0 );
        }
    }

    // A free variable that shares rows with several vertices cannot be
    // eliminated into one of them: it stays on its own, handled by the
    // smoother, and the solution is still the factorisation's.
    TEST( BlockMultigridPreconditioner, SolvesAVariableSharedByVertices )
    {
        const auto mesh = quarn::test::lattice_mesh( 7, 2 );
        const AlignedHarmonicSystem harmonic { mesh };
        const MeshSystem system { "shared", harmonic.nb_variables() + 1,
            AlignedHarmonicSystem::SIZE, mesh.nb_vertices(),
            [&]( LinearSolver& solver )
            {
                harmonic.fill( solver, 7 );
                // The shared variable takes the index just past the harmonic variables, outside
                // every vertex block.
                const auto shared = harmonic.nb_variables();
                // Its rows go after the harmonic system's rows, whose count is SIZE times the
                // number of edges plus aligned entries.
                const auto row = AlignedHarmonicSystem::SIZE
                    * static_cast< index_t >(
                        mesh.edges.size() + harmonic.aligned.size() );
                solver.resize_nb_rows( row + 2 );
                for ( index_t r = 0; r < 2; r++ )
                {
                    // Two vertices, from edges 0 and 40, each tie slot r of their block to the
                    // shared variable.
                    const auto vertex = mesh.edges[r * 40].first;
                    solver.add_coefficient( row + r, shared, 3. );
                    solver.add_coefficient( row + r,
                        AlignedHarmonicSystem::SIZE * vertex + r, -2. );
                    solver.add_rhs( row + r, 1. );
                }
            } };
        const auto direct
            = solve( system, LinearSolverMethod::cholesky, false );
        const auto multigrid = solve_with_vertex_blocks( system );
        EXPECT_GT( multigrid.report.multigrid_levels, 1 );
        for ( index_t v = 0; v < system.nb_variables; v++ )
        {
            // An absolute 1e-7 bound here, unlike the scaled bound in MatchesTheFactorisation.
            ASSERT_NEAR( multigrid.values[v], direct.values[v], 1e-7 )
                << "variable " << v;
        }
    }

    TEST( BlockMultigridPreconditioner, VertexBlocksMustFitTheVariables )
    {
        LinearSolver solver { 20 };
        // 3 x 7 = 21 exceeds the 20 variables; 17 x 1 = 17 also throws; 4 x 5 = 20 and 0 x 0 are
        // accepted.
        EXPECT_THROW(
            quarn::internal::set_linear_solver_vertex_blocks( solver, 3, 7 ),
            quarn::CorvaneException );
        EXPECT_THROW(
            quarn::internal::set_linear_solver_vertex_blocks( solver, 17, 1 ),
            quarn::CorvaneException );
        EXPECT_NO_THROW(
            quarn::internal::set_linear_solver_vertex_blocks( solver, 4, 5 ) );
        EXPECT_NO_THROW(
            quarn::internal::set_linear_solver_vertex_blocks( solver, 0, 0 ) );
    }
} // namespace
