// The parameterization of a smoothed box model at about 20 000 and 200 000
// tetrahedra (unit cubes, unit size). The stages are read from the times of
// the progress lines: assembly and solve up to "Saving result", then the
// read-back, singular facets and corners; the solver's own debug line gives
// its iterations and residual. A box should have no singular facet. Models
// from gmsh files are timed too when given as --msh=FILE arguments.

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model_arguments.hpp"
#include "peak_memory.hpp"

#include <benchmark/benchmark.h>

#include <corvane/basic/logger.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <corvane/model/io/load_brep_msh.hpp>
#include <quarn/common/metric/constant_metric.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/frame_field_parameterization.hpp>
#include <quarn/numerics/frame_field/frame_field_smoother.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

namespace
{
    using quarn::index_t;
    using quarn::Logger;
    using Clock = std::chrono::steady_clock;

    // Every logged line with the time it arrived.
    class TimedLog
    {
    public:
        // Saves the logger's level, raises it to trace and installs a sink that timestamps every
        // line; set_sink returns the sink it replaces, which is kept for the destructor.
        TimedLog()
            : previous_level_ { Logger::level() }
        {
            // Without trace, lower-level lines such as the solver's debug line would be filtered
            // out before reaching the sink.
            Logger::set_level( Logger::Level::trace );
            previous_sink_ = Logger::set_sink(
                [this]( Logger::Level, std::string_view line )
                {
                    const std::lock_guard< std::mutex > lock { mutex_ };
                    // The view only borrows the caller's text, so it is copied into an owned
                    // string before it is stored.
                    lines_.emplace_back( Clock::now(), std::string { line } );
                } );
        }
        // The installed sink captures this, so a copy would receive no lines and its destructor
        // would restore the logger a second time.
        TimedLog( const TimedLog& ) = delete;
        TimedLog& operator=( const TimedLog& ) = delete;
        // Puts back the sink and level saved at construction; after this the lambda holding this
        // is no longer installed.
        ~TimedLog()
        {
            Logger::set_sink( std::move( previous_sink_ ) );
            Logger::set_level( previous_level_ );
        }

        // The time and text of the last line starting with the prefix.
        [[nodiscard]] std::pair< Clock::time_point, std::string > last(
            std::string_view prefix ) const
        {
            // Searching from the newest line means the latest match wins, e.g. of two "Assembling"
            // lines the second one's time is returned.
            for ( auto line = lines_.rbegin(); line != lines_.rend(); ++line )
            {
                if ( line->second.starts_with( prefix ) )
                {
                    return *line;
                }
            }
            // With no match the time is now and the text empty, so a difference taken against it
            // runs up to this call, and number_before on it gives -1.
            return { Clock::now(), {} };
        }

    private:
        Logger::Level previous_level_;
        Logger::Sink previous_sink_;
        std::mutex mutex_;
        std::vector< std::pair< Clock::time_point, std::string > > lines_;
    };

    double seconds_between( Clock::time_point start, Clock::time_point end )
    {
        return std::chrono::duration< double >( end - start ).count();
    }

    // The number that follows the marker in the text, or -1.
    double number_before( const std::string& text, std::string_view marker )
    {
        // Reads the space-separated word ending at the marker: in "done in 42 iterations" with "
        // iterations", end is the space before "iterations", rfind finds the space before "42",
        // and "42" is parsed.
        const auto end = text.find( marker );
        if ( end == std::string::npos )
        {
            return -1;
        }
        auto begin = text.rfind( ' ', end - 1 );
        begin = begin == std::string::npos ? 0 : begin + 1;
        return std::stod( text.substr( begin, end - begin ) );
    }
    double number_after( const std::string& text, std::string_view marker )
    {
        const auto begin = text.find( marker );
        if ( begin == std::string::npos )
        {
            return -1;
        }
        // std::stod skips leading spaces and stops at the first character that cannot continue the
        // number, so "relative residual 3.5e-09, ..." gives 3.5e-09.
        return std::stod( text.substr( begin + marker.size() ) );
    }

    // Builds and smooths the frame field once, outside the timed loop; each iteration
    // parameterizes with a fresh object and splits its time by the log lines' timestamps.
    void parameterize( benchmark::State& state, quarn::BRep brep )
    {
        quarn::NumericsFrameFieldLibrary::initialize();
        quarn::FrameField frame_field { brep };
        {
            quarn::FrameFieldSmoother smoother { frame_field };
            smoother.add_brep_constraint( 1.0 );
            smoother.smooth_frame_field();
        }
        const quarn::ConstantMetric< 3 > metric { 1.0 };
        double total { 0 }, assembly_and_solve { 0 }, after_solve { 0 },
            iterations { 0 }, residual { 0 }, singular_facets { 0 };
        for ( auto _ : state )
        {
            quarn::FrameFieldParameterization parameterization { frame_field,
                metric };
            // Created after the parameterization object, so only lines logged by
            // compute_parameterization are recorded; it is destroyed at the end of the iteration,
            // which restores the logger.
            const TimedLog log;
            const auto start = Clock::now();
            parameterization.compute_parameterization();
            const auto end = Clock::now();
            total = seconds_between( start, end );
            const auto assembling
                = log.last( "[FrameFieldParameterization] Assembling" ).first;
            const auto saving
                = log.last( "[FrameFieldParameterization] Saving" ).first;
            // Assembly and solve run from the "Assembling" line to the "Saving" line; everything
            // from "Saving" until the return counts as after_solve.
            assembly_and_solve = seconds_between( assembling, saving );
            after_solve = seconds_between( saving, end );
            const auto solver_line = log.last( "[LinearSolver::solve]" ).second;
            iterations = number_before( solver_line, " iterations" );
            const auto& facets = frame_field.solid().facets();
            const auto marks
                = facets.facet_attribute_manager().find_attribute< bool >(
                    "Frame Parameterization Singularities" );
            // Reset each iteration so counts do not add up across iterations; the loop then counts
            // the facets whose mark is true.
            singular_facets = 0;
            for ( index_t f = 0; f < facets.nb_facets(); ++f )
            {
                singular_facets += marks->value( f ) ? 1 : 0;
            }
            residual = number_after( solver_line, "relative residual " );
        }
        // The counters hold the last iteration's values, which under Iterations(1) are the only
        // ones.
        state.counters["tetrahedra"] = frame_field.solid().nb_polyhedra();
        state.counters["vertices"] = frame_field.solid().nb_vertices();
        state.counters["edges"] = frame_field.solid().edges().nb_edges();
        state.counters["total_s"] = total;
        state.counters["assembly_solve_s"] = assembly_and_solve;
        state.counters["after_solve_s"] = after_solve;
        state.counters["iterations"] = iterations;
        state.counters["residual"] = residual;
        state.counters["singular_facets"] = singular_facets;
        state.counters["peak_MiB"] = quarn::bench::peak_rss_mib();
    }
    void BM_parameterize( benchmark::State& state )
    {
        parameterize( state,
            quarn::build_box_brep(
                static_cast< index_t >( state.range( 0 ) ) ) );
    }
    // 6 n^3 tetrahedra before conditioning: 20 250 and 196 608.
    BENCHMARK( BM_parameterize )
        ->Arg( 15 )
        ->Arg( 32 )
        ->Iterations( 1 )
        ->Unit( benchmark::kSecond );
} // namespace

int main( int argc, char** argv )
{
    auto arguments = quarn::bench::split_model_arguments( argc, argv );
    for ( const auto& file : arguments.models )
    {
        benchmark::RegisterBenchmark( ( "BM_parameterize/" + file ).c_str(),
            [file]( benchmark::State& state )
            { parameterize( state, quarn::load_brep_msh( file ) ); } )
            ->Iterations( 1 )
            ->Unit( benchmark::kSecond );
    }
    return quarn::bench::run_benchmarks( std::move( arguments.others ) );
}
