// Smoothing the frame field of a box model at about 20 000 and 200 000
// tetrahedra, timed stage by stage: assembly (records and rows), initial
// guess, solve, and projection of every vertex to its frame.

#include <chrono>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <corvane/model/brep_primitives.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "frame_field_smoother_impl.hpp"

namespace
{
    using quarn::index_t;
    using Clock = std::chrono::steady_clock;

    double seconds_since( Clock::time_point start )
    {
        return std::chrono::duration< double >( Clock::now() - start ).count();
    }

    void BM_smooth_frame_field( benchmark::State& state )
    {
        quarn::NumericsFrameFieldLibrary::initialize();
        const auto n = static_cast< index_t >( state.range( 0 ) );
        auto brep = quarn::build_box_brep( n );
        quarn::FrameField frame_field { brep };
        double assembly { 0 }, guess { 0 }, solve { 0 }, projection { 0 };
        quarn::detail::LinearSolverReport report;
        for ( auto _ : state )
        {
            quarn::FrameFieldSmoother::Impl smoother { frame_field };
            auto start = Clock::now();
            smoother.add_lines_constraint( 1.0 );
            smoother.add_surfaces_constraint( 1.0 );
            smoother.build_records();
            smoother.assemble();
            assembly = seconds_since( start );
            start = Clock::now();
            smoother.compute_initial_guess();
            guess = seconds_since( start );
            start = Clock::now();
            smoother.solve();
            solve = seconds_since( start );
            report = quarn::detail::linear_solver_report( smoother.solver() );
            start = Clock::now();
            smoother.save_frames();
            projection = seconds_since( start );
        }
        rusage usage {};
        getrusage( RUSAGE_SELF, &usage );
        state.counters["tetrahedra"] = frame_field.solid().nb_polyhedra();
        state.counters["vertices"] = frame_field.solid().nb_vertices();
        state.counters["assembly_s"] = assembly;
        state.counters["guess_s"] = guess;
        state.counters["solve_s"] = solve;
        state.counters["projection_s"] = projection;
        state.counters["unknowns"] = report.nb_unknowns;
        state.counters["method"] = static_cast< double >( report.method );
        state.counters["iterations"] = report.iterations;
        state.counters["levels"] = report.multigrid_levels;
        state.counters["analysis_s"] = report.analysis_seconds;
        state.counters["normal_s"] = report.normal_equations_seconds;
        state.counters["residual"] = report.relative_residual;
        state.counters["peak_MiB"]
            = static_cast< double >( usage.ru_maxrss ) / 1024.;
    }
    // 6 n^3 tetrahedra before conditioning: 20 250 and 196 608.
    BENCHMARK( BM_smooth_frame_field )
        ->Arg( 15 )
        ->Arg( 32 )
        ->Iterations( 1 )
        ->Unit( benchmark::kSecond );
} // namespace
BENCHMARK_MAIN();
