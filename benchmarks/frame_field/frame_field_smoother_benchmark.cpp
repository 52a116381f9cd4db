// Smoothing the frame field of a box model at about 20 000 and 200 000
// tetrahedra, timed stage by stage: assembly (records and rows), initial
// guess, solve, and projection of every vertex to its frame. Models from
// gmsh files are timed too when given as --msh=FILE arguments, with the
// smoother's own solver (the multigrid over the vertices) and, for
// comparison, with Jacobi-preconditioned conjugate gradients (/jacobi).
// On the same meshes, a system shaped like the parameterization's (see
// tests/platform/numerics_core/mesh_systems.hpp) is solved by the multigrid
// told six unknowns per vertex (/vertices), or the pairs of each frame axis
// (/pairs), or by Jacobi-preconditioned conjugate gradients (/jacobi).

#include <chrono>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model_arguments.hpp"
#include "peak_memory.hpp"

#include <benchmark/benchmark.h>

#include <corvane/model/brep_primitives.hpp>
#include <corvane/model/io/load_brep_msh.hpp>
#include <corvane/model/surface.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/internal/staged_frame_field_smoother.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "mesh_systems.hpp"

namespace
{
    using quarn::index_t;
    using Clock = std::chrono::steady_clock;

    double seconds_since( Clock::time_point start )
    {
        return std::chrono::duration< double >( Clock::now() - start ).count();
    }

    // Jacobi-preconditioned conjugate gradients, which the smoother used
    // before it told the solver the nine unknowns of each vertex.
    void use_jacobi( quarn::LinearSolver& solver )
    {
        // Conjugate gradients with the multigrid threshold set to NO_ID and no vertex blocks;
        // these two settings are what set this apart from the smoother's own multigrid setup.
        quarn::internal::LinearSolverSettings settings;
        settings.method
            = quarn::internal::LinearSolverMethod::conjugate_gradient;
        settings.multigrid_min_unknowns = quarn::NO_ID;
        quarn::internal::set_linear_solver_settings( solver, settings );
        // A block size and count of zero drop the grouping of unknowns by vertex.
        quarn::internal::set_linear_solver_vertex_blocks( solver, 0, 0 );
    }

    // Times the frame field's construction once, then in each iteration a new staged smoother
    // whose stages are timed one by one; with jacobi the solver is switched after assembly and
    // before the guess and the solve.
    void smooth_frame_field(
        benchmark::State& state, quarn::BRep brep, bool jacobi = false )
    {
        quarn::NumericsFrameFieldLibrary::initialize();
        // start is reused for every stage timer below.
        auto start = Clock::now();
        quarn::FrameField frame_field { brep };
        const auto construction = seconds_since( start );
        double assembly { 0 }, guess { 0 }, solve { 0 }, projection { 0 };
        quarn::internal::LinearSolverReport report;
        for ( auto _ : state )
        {
            // The smoother's construction falls outside every stage timer.
            quarn::internal::StagedFrameFieldSmoother smoother { frame_field };
            start = Clock::now();
            smoother.add_lines_constraint( 1.0 );
            smoother.add_surfaces_constraint( 1.0 );
            smoother.build_records();
            smoother.assemble();
            assembly = seconds_since( start );
            if ( jacobi )
            {
                use_jacobi( smoother.solver() );
            }
            start = Clock::now();
            smoother.compute_initial_guess();
            guess = seconds_since( start );
            start = Clock::now();
            smoother.solve();
            solve = seconds_since( start );
            // Read straight after the solve, so the report describes this iteration's solve and
            // not the projection.
            report = quarn::internal::linear_solver_report( smoother.solver() );
            start = Clock::now();
            smoother.save_frames();
            projection = seconds_since( start );
        }
        // The counters hold the last iteration's values; with Iterations(1) there is only one.
        state.counters["tetrahedra"] = frame_field.solid().nb_polyhedra();
        state.counters["vertices"] = frame_field.solid().nb_vertices();
        state.counters["frame_field_s"] = construction;
        state.counters["assembly_s"] = assembly;
        state.counters["guess_s"] = guess;
        state.counters["solve_s"] = solve;
        state.counters["projection_s"] = projection;
        state.counters["unknowns"] = report.nb_unknowns;
        // Counters take doubles, so the method is stored as the number of its enumerator.
        state.counters["method"] = static_cast< double >( report.method );
        state.counters["iterations"] = report.iterations;
        state.counters["levels"] = report.multigrid_levels;
        state.counters["setup_s"] = report.preconditioner_seconds;
        state.counters["analysis_s"] = report.analysis_seconds;
        state.counters["normal_s"] = report.normal_equations_seconds;
        state.counters["residual"] = report.relative_residual;
        state.counters["peak_MiB"] = quarn::bench::peak_rss_mib();
    }
    // The solid's vertices and edges, with the normals of the model's
    // surfaces at their vertices.
    quarn::test::MeshGraph mesh_graph( const quarn::FrameField& frame_field )
    {
        // Copies each solid vertex's position coordinate by coordinate and each solid edge as a
        // vertex pair, then gathers surface normals per solid vertex.
        const auto& solid = frame_field.solid();
        const auto& brep = frame_field.brep();
        quarn::test::MeshGraph graph;
        graph.positions.resize( solid.nb_vertices() );
        graph.normals.resize( solid.nb_vertices() );
        for ( index_t v = 0; v < solid.nb_vertices(); v++ )
        {
            for ( quarn::local_index_t axis = 0; axis < 3; axis++ )
            {
                graph.positions[v][axis] = solid.point( v ).value( axis );
            }
        }
        const auto& edges = solid.edges();
        for ( index_t e = 0; e < edges.nb_edges(); e++ )
        {
            const auto& [from, to] = edges.edge_vertices( e );
            graph.edges.emplace_back( from, to );
        }
        // A vertex lying on several surfaces can collect one normal from each of them, while
        // vertices inside the solid collect none.
        for ( const auto& surface : brep.surfaces() )
        {
            const auto& mesh = surface.mesh();
            for ( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                const auto normal = mesh.polygon_vertex_normal( v );
                // Surface vertices for which no normal is returned are skipped.
                if ( !normal )
                {
                    continue;
                }
                // The model's unique vertex index is used directly as the index into normals,
                // which was sized by the solid's vertex count.
                const auto unique
                    = brep.unique_vertex( { surface.component_id(), v } );
                graph.normals[unique].push_back( { normal->value( 0 ),
                    normal->value( 1 ), normal->value( 2 ) } );
            }
        }
        return graph;
    }

    // A smooth parameterization, one period per eight mean edge lengths,
    // with a little curl.
    constexpr double PERIOD_IN_EDGES = 8;
    constexpr double NOISE = 0.01;

    // The parameterization-like system on a model's tetrahedra. way: 0
    // Jacobi, 1 six unknowns per vertex, 2 pairs.
    void solve_connection_system(
        benchmark::State& state, quarn::BRep brep, int way )
    {
        // Builds the frame field and the graph once; each iteration makes a new solver, configures
        // it according to way, fills it and times only solver.solve().
        quarn::NumericsFrameFieldLibrary::initialize();
        const quarn::FrameField frame_field { brep };
        const auto graph = mesh_graph( frame_field );
        quarn::test::ConnectionSystem system { graph };
        double length { 0 };
        // Sums the edge lengths so that the period can be set from the mean edge length.
        for ( const auto& [a, b] : graph.edges )
        {
            double squared { 0 };
            for ( index_t axis = 0; axis < 3; axis++ )
            {
                const auto d
                    = graph.positions[b][axis] - graph.positions[a][axis];
                squared += d * d;
            }
            length += std::sqrt( squared );
        }
        // Eight mean edge lengths: e.g. 1 000 edges totalling 50 give a mean of 0.05 and a period
        // of 0.4.
        system.period = PERIOD_IN_EDGES * length
            / static_cast< double >( graph.edges.size() );
        system.noise = NOISE;
        quarn::internal::LinearSolverReport report;
        double solve { 0 };
        for ( auto _ : state )
        {
            // A new solver each iteration, sized by the system's variable count, so no solver
            // state carries over between iterations.
            quarn::LinearSolver solver { system.nb_variables() };
            quarn::internal::LinearSolverSettings settings;
            settings.method
                = quarn::internal::LinearSolverMethod::conjugate_gradient;
            if ( way == 0 )
            {
                // As in use_jacobi; ways 1 and 2 keep the default threshold and get vertex blocks
                // instead.
                settings.multigrid_min_unknowns = quarn::NO_ID;
            }
            quarn::internal::set_linear_solver_settings( solver, settings );
            if ( way != 0 )
            {
                // The block count is the variable count divided by the block size, e.g. 6 000
                // variables give 1 000 blocks with way 1 and 3 000 with way 2; integer division
                // drops any remainder.
                const index_t size = way == 1 ? 6 : 2;
                quarn::internal::set_linear_solver_vertex_blocks(
                    solver, size, system.nb_variables() / size );
            }
            system.fill( solver, 7 );
            // Filling the solver is left out of solve_s; only solver.solve() is timed.
            const auto start = Clock::now();
            solver.solve();
            solve = seconds_since( start );
            report = quarn::internal::linear_solver_report( solver );
        }
        state.counters["tetrahedra"] = frame_field.solid().nb_polyhedra();
        state.counters["unknowns"] = report.nb_unknowns;
        state.counters["iterations"] = report.iterations;
        state.counters["levels"] = report.multigrid_levels;
        state.counters["normal_s"] = report.normal_equations_seconds;
        state.counters["setup_s"] = report.preconditioner_seconds;
        state.counters["solve_s"] = solve;
        state.counters["residual"] = report.relative_residual;
        state.counters["peak_MiB"] = quarn::bench::peak_rss_mib();
    }

    void BM_smooth_frame_field( benchmark::State& state )
    {
        smooth_frame_field( state,
            quarn::build_box_brep(
                static_cast< index_t >( state.range( 0 ) ) ) );
    }
    // 6 n^3 tetrahedra before conditioning: 20 250 and 196 608.
    BENCHMARK( BM_smooth_frame_field )
        ->Arg( 15 )
        ->Arg( 32 )
        ->Iterations( 1 )
        ->Unit( benchmark::kSecond );
} // namespace

// For each --msh file, registers two smoother runs (plain and /jacobi) and three connection-system
// runs; each lambda loads the model itself, before the timed loop of the function it calls.
int main( int argc, char** argv )
{
    auto arguments = quarn::bench::split_model_arguments( argc, argv );
    for ( const auto& file : arguments.models )
    {
        for ( const auto jacobi : { false, true } )
        {
            benchmark::RegisterBenchmark( ( "BM_smooth_frame_field/" + file
                                              + ( jacobi ? "/jacobi" : "" ) )
                                              .c_str(),
                [file, jacobi]( benchmark::State& state ) {
                    smooth_frame_field(
                        state, quarn::load_brep_msh( file ), jacobi );
                } )
                ->Iterations( 1 )
                ->Unit( benchmark::kSecond );
        }
        // Each pair gives a way and the name suffix for it: 0 jacobi, 1 vertices, 2 pairs.
        for ( const auto& [way, name] : { std::pair { 0, "jacobi" },
                  std::pair { 1, "vertices" }, std::pair { 2, "pairs" } } )
        {
            // The init-capture way = way is needed because lambdas cannot capture structured
            // bindings before C++20.
            benchmark::RegisterBenchmark(
                ( "BM_connection_system/" + file + "/" + name ).c_str(),
                [file, way = way]( benchmark::State& state ) {
                    solve_connection_system(
                        state, quarn::load_brep_msh( file ), way );
                } )
                ->Iterations( 1 )
                ->Unit( benchmark::kSecond );
        }
    }
    // Arguments other than the model files go to the benchmark runner.
    return quarn::bench::run_benchmarks( std::move( arguments.others ) );
}
