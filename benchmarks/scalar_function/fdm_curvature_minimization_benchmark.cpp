// End-to-end cost and accuracy of compute_scalar_function on the unit square
// or cube: value points of f = x + 0.5 sin( 2 pi y ) z (2D: times x),
// error measured at random test points. Each case runs once; the time
// is split into assembly, solve and transfer from the solver's trace lines.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvane/basic/logger.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>

#include "fold_function.hpp"

#include "peak_memory.hpp"

namespace
{
    using quarn::index_t;
    using quarn::Point;
    using Clock = std::chrono::steady_clock;

    // Moments of the solver's progress lines.
    struct PhaseTimes
    {
        // Holds one time point for each log line that starts with "[FDMCurvatureMinimization] ".
        // Consecutive marks bound the phases: 0 to 1 is assembly, 1 to 2 is solve, and 2 to 3 is
        // transfer.
        std::vector< Clock::time_point > marks;
        // Last summary line of the linear solver.
        std::string solver_line;
    };

    // The number written just before the given word in the solver's summary.
    double number_before( std::string_view line, std::string_view word )
    {
        // The number is the last space-separated token before the first occurrence of word. For
        // "converged in 42 iterations" with word " iterations", end is the space after "42", so
        // the search starts at end - 2 and returns "42". The end < 2 guard keeps end - 2 from
        // wrapping around as an unsigned value.
        const auto end = line.find( word );
        if ( end == std::string_view::npos || end < 2 )
        {
            return 0;
        }
        auto begin = line.rfind( ' ', end - 2 );
        // With no earlier space, the number starts at the beginning of the line.
        begin = begin == std::string_view::npos ? 0 : begin + 1;
        // If the token is not numeric, strtod returns 0, the same value as when the word is
        // missing.
        return std::strtod(
            std::string { line.substr( begin, end - begin ) }.c_str(),
            nullptr );
    }

    // Parses the number that directly follows the first occurrence of word. strtod stops at the
    // first character that cannot be part of a number, so "relative residual 1.2e-9, ..." gives
    // 1.2e-9. Returns 0 if the word is missing.
    double number_after( std::string_view line, std::string_view word )
    {
        const auto begin = line.find( word );
        if ( begin == std::string_view::npos )
        {
            return 0;
        }
        return std::strtod(
            std::string { line.substr( begin + word.size() ) }.c_str(),
            nullptr );
    }

    template < index_t dimension >
    void compute_scalar_function( benchmark::State& state )
    {
        // The library is initialised before any grid or solver is built.
        quarn::NumericsScalarFunctionLibrary::initialize();
        // Argument 0 is the number of cells per axis and argument 1 is the number of value points.
        const auto nb_cells = static_cast< index_t >( state.range( 0 ) );
        const auto nb_points = static_cast< index_t >( state.range( 1 ) );
        auto data = quarn::bench::fold_value_points< dimension >( nb_points );
        std::array< index_t, dimension > cells;
        std::array< double, dimension > lengths;
        cells.fill( nb_cells );
        // n cells of length 1/n give each axis a length of 1. For n = 100 the cell length is 0.01.
        lengths.fill( 1. / nb_cells );

        PhaseTimes phases;
        // The level and sink are saved here and restored after the loop. Trace level is needed so
        // that the solver writes the progress lines the sink timestamps.
        const auto previous_level = quarn::Logger::level();
        quarn::Logger::set_level( quarn::Logger::Level::trace );
        // The sink captures phases by reference. It is swapped back before phases goes out of
        // scope, so it never outlives phases.
        auto previous_sink = quarn::Logger::set_sink(
            [&phases]( quarn::Logger::Level, std::string_view line )
            {
                if ( line.starts_with( "[FDMCurvatureMinimization] " ) )
                {
                    phases.marks.push_back( Clock::now() );
                }
                // Multigrid and linear-solver lines are copied to stderr, because while this sink
                // is installed they reach no other sink.
                if ( line.starts_with( "[Multigrid" )
                    || line.starts_with( "[LinearSolver::solve] " ) )
                {
                    // Uses %.*s because a string_view need not be null-terminated.
                    std::fprintf( stderr, "%.*s\n",
                        static_cast< int >( line.size() ), line.data() );
                }
                if ( line.starts_with( "[LinearSolver::solve] " ) )
                {
                    // Overwritten on each match, so only the last summary line is parsed.
                    phases.solver_line = std::string { line };
                }
            } );
        double rms_error { 0. };
        // With Iterations(1) this body runs exactly once.
        for ( auto _ : state )
        {
            quarn::ComputationGrid< dimension > grid { Point< dimension > {},
                cells, lengths };
            quarn::FDMCurvatureMinimization< dimension > solver { grid, data };
            // Cleared just before the solve, so marks logged while the solver was constructed are
            // not counted in any phase.
            phases.marks.clear();
            solver.compute_scalar_function( "f" );

            // The error evaluation happens after the last mark, so it does not enter any phase
            // time.
            rms_error = quarn::bench::fold_rms_error( grid );
        }
        quarn::Logger::set_sink( std::move( previous_sink ) );
        quarn::Logger::set_level( previous_level );

        // Returns 0 unless mark to exists. If the solver logged only three lines, transfer_s is 0.
        const auto seconds = [&]( std::size_t from, std::size_t to )
        {
            return phases.marks.size() > to ? std::chrono::duration< double >(
                       phases.marks[to] - phases.marks[from] )
                                                  .count()
                                            : 0.;
        };
        // The node count is (n + 1)^dimension. For 100 cells in 2D that is 10201.
        state.counters["nodes"] = std::pow( nb_cells + 1., dimension );
        state.counters["assembly_s"] = seconds( 0, 1 );
        state.counters["solve_s"] = seconds( 1, 2 );
        state.counters["transfer_s"] = seconds( 2, 3 );
        state.counters["rms_error"] = rms_error;
        state.counters["peak_MiB"] = quarn::bench::peak_rss_mib();
        // Both counters read the last summary line. Each is 0 if no such line was logged or the
        // word is absent.
        state.counters["cg_iterations"]
            = number_before( phases.solver_line, " iterations" );
        state.counters["residual"]
            = number_after( phases.solver_line, "relative residual " );
    }
} // namespace

BENCHMARK( compute_scalar_function< 2 > )
    ->Name( "compute_scalar_function_2d" )
    ->ArgsProduct( { { 100, 160, 320, 640, 1000 }, { 500, 10000 } } )
    ->Iterations( 1 )
    ->Unit( benchmark::kSecond );
BENCHMARK( compute_scalar_function< 3 > )
    ->Name( "compute_scalar_function_3d" )
    ->ArgsProduct( { { 24, 30, 40, 80, 100, 120 }, { 500, 10000 } } )
    ->Iterations( 1 )
    ->Unit( benchmark::kSecond );

BENCHMARK_MAIN();
