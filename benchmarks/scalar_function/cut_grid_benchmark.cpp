// compute_scalar_function of the cut-grid solver on a 3D grid with one plane
// fault through it, beside the regular-grid solver on the same grid and
// data: value points of f = z + 0.25 sin( 2 pi x ), shifted by 0.3 across
// the fault. Each case runs once; the time is split into assembly, solve
// and transfer from the solver's trace lines, and the node error is
// measured away from the fault.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvane/basic/logger.hpp>
#include <quarn/numerics/scalar_function/cut_grid_fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>

#include "planar_fault_cut_grid.hpp"

namespace
{
    using quarn::index_t;
    using quarn::Point;
    using quarn::Vector;
    using Clock = std::chrono::steady_clock;

    // The normal is not unit length. side only uses its sign, and error_away_from_fault normalizes
    // it before measuring distances.
    const quarn::PlanarFault< 3 > FAULT { Point< 3 > { { 0.52, 0.5, 0.5 } },
        Vector< 3 > { { 1., 0.35, 0.2 } } };

    // Points on the plane itself count as side 1.
    index_t side( const Point< 3 >& point )
    {
        return FAULT.normal.dot( Vector< 3 > { FAULT.point, point } ) < 0. ? 0
                                                                           : 1;
    }

    // For example, (0.25, 0.5, 0.5) is on side 0 and gives 0.5 + 0.25 = 0.75, while (0.75, 0.5,
    // 0.5) is on side 1 and gives 0.5 − 0.25 + 0.3 = 0.55.
    double faulted_function( const Point< 3 >& point )
    {
        return point.value( 2 )
            + 0.25 * std::sin( 2. * std::numbers::pi * point.value( 0 ) )
            + 0.3 * side( point );
    }

    // Seed 7 is fixed, so both solvers receive identical points for the same count.
    quarn::DataConstraintsManager< 3 > value_points( index_t nb_points )
    {
        quarn::DataConstraintsManager< 3 > data;
        std::mt19937 generator { 7 };
        std::uniform_real_distribution< double > unit { 0., 1. };
        for ( index_t i = 0; i < nb_points; ++i )
        {
            const Point< 3 > point { { unit( generator ), unit( generator ),
                unit( generator ) } };
            data.add_data_point( point, faulted_function( point ), 1. );
        }
        return data;
    }

    // Moments of the solver's progress lines while it lives.
    class PhaseClock
    {
    public:
        // Saves the current level, switches to trace so the solver's progress lines are emitted,
        // and installs a sink that captures this. Copying is deleted because a copy would leave
        // the sink pointing at the original object.
        PhaseClock()
            : previous_level_ { quarn::Logger::level() }
        {
            quarn::Logger::set_level( quarn::Logger::Level::trace );
            previous_sink_ = quarn::Logger::set_sink(
                [this]( quarn::Logger::Level, std::string_view line )
                {
                    // Each progress line of the solver adds one time mark. report takes marks 0 to
                    // 3 as the boundaries of assembly, solve and transfer.
                    if ( line.starts_with( "[FDMCurvatureMinimization] " ) )
                    {
                        marks.push_back( Clock::now() );
                    }
                    if ( line.starts_with( "[LinearSolver::solve]" )
                        || line.starts_with( "[MultigridConjugateGradient]" ) )
                    {
                        solver_lines.emplace_back( line );
                    }
                } );
        }
        PhaseClock( const PhaseClock& ) = delete;
        PhaseClock& operator=( const PhaseClock& ) = delete;
        // Puts back the previous sink and level, so logging outside the benchmark is unaffected.
        ~PhaseClock()
        {
            quarn::Logger::set_sink( std::move( previous_sink_ ) );
            quarn::Logger::set_level( previous_level_ );
        }

        void report( benchmark::State& state ) const
        {
            // Gives 0 for any phase whose closing mark was never recorded. For example, with only
            // two marks, solve_s and transfer_s are both 0.
            const auto seconds = [this]( std::size_t from, std::size_t to )
            {
                return marks.size() > to
                    ? std::chrono::duration< double >( marks[to] - marks[from] )
                          .count()
                    : 0.;
            };
            state.counters["assembly_s"] = seconds( 0, 1 );
            state.counters["solve_s"] = seconds( 1, 2 );
            state.counters["transfer_s"] = seconds( 2, 3 );
        }

        std::vector< Clock::time_point > marks;
        // The solver's summary lines, printed after the run.
        std::vector< std::string > solver_lines;

    private:
        quarn::Logger::Level previous_level_;
        quarn::Logger::Sink previous_sink_;
    };

    // Largest error at the regular nodes more than two cell diagonals from
    // the fault.
    double error_away_from_fault(
        const quarn::ComputationGrid< 3 >& grid, double cell_length )
    {
        // For 64 cells, the distance threshold is 2 × 1.732 / 64, about 0.054.
        const auto away = 2. * std::sqrt( 3. ) * cell_length;
        double largest { 0. };
        // Regular nodes only: the cut grid's ghosts come after them.
        const auto nb_nodes
            = grid.quarn::ComputationGrid< 3 >::nb_value_nodes();
        for ( index_t node = 0; node < nb_nodes; ++node )
        {
            const auto point = grid.grid_point(
                grid.grid_vertex_indices_from_value_node( node ) );
            // The normal is normalized here so the dot product is a true distance to the plane.
            const auto distance = std::fabs( FAULT.normal.normalize().dot(
                Vector< 3 > { FAULT.point, point } ) );
            if ( distance > away )
            {
                largest = std::max( largest,
                    std::fabs( grid.get_node_value( node )
                        - faulted_function( point ) ) );
            }
        }
        return largest;
    }

    template < bool CUT >
    void faulted_scalar_function( benchmark::State& state )
    {
        quarn::NumericsScalarFunctionLibrary::initialize();
        const auto nb_cells = static_cast< index_t >( state.range( 0 ) );
        const auto data
            = value_points( static_cast< index_t >( state.range( 1 ) ) );
        const std::array< index_t, 3 > cells { nb_cells, nb_cells, nb_cells };
        const double length = 1. / nb_cells;
        const std::array< double, 3 > lengths { length, length, length };

        double error { 0. };
        double nb_variables { 0. };
        // The clock lives across the loop, so its sink also sees any lines logged while grid
        // building is paused.
        PhaseClock phases;
        for ( auto _ : state )
        {
            // Clears the previous iteration's marks so that report's indices 0 to 3 refer to this
            // iteration.
            phases.marks.clear();
            phases.solver_lines.clear();
            if constexpr ( CUT )
            {
                state.PauseTiming();
                quarn::PlanarFaultCutGrid< 3 > grid { Point< 3 > {}, cells,
                    lengths, FAULT };
                state.ResumeTiming();
                quarn::CutGridFDMCurvatureMinimization< 3 > solver { grid,
                    data };
                solver.compute_scalar_function( "f" );
                state.PauseTiming();
                // Unqualified here, so a cut grid gives its own count of variables rather than the
                // regular-node count used for the error.
                nb_variables = grid.nb_value_nodes();
                error = error_away_from_fault( grid, length );
                state.ResumeTiming();
            }
            else
            {
                state.PauseTiming();
                quarn::ComputationGrid< 3 > grid { Point< 3 > {}, cells,
                    lengths };
                state.ResumeTiming();
                quarn::FDMCurvatureMinimization< 3 > solver { grid, data };
                solver.compute_scalar_function( "f" );
                state.PauseTiming();
                nb_variables = grid.nb_value_nodes();
                error = error_away_from_fault( grid, length );
                state.ResumeTiming();
            }
        }
        // Reports the phase times of the last iteration; with one iteration and three repetitions,
        // each repetition reports and prints its own lines.
        phases.report( state );
        for ( const auto& line : phases.solver_lines )
        {
            // Written to stderr, apart from the benchmark table on stdout.
            std::fprintf( stderr, "%s\n", line.c_str() );
        }
        state.counters["variables"] = nb_variables;
        state.counters["error_away"] = error;
    }
} // namespace

// A 64^3 grid with 10 000 value points, solved once per repetition; the cut-grid case below uses
// the same arguments.
BENCHMARK( faulted_scalar_function< false > )
    ->Name( "regular_grid_solver" )
    ->Args( { 64, 10000 } )
    ->Iterations( 1 )
    ->Repetitions( 3 )
    ->Unit( benchmark::kSecond );
BENCHMARK( faulted_scalar_function< true > )
    ->Name( "cut_grid_solver" )
    ->Args( { 64, 10000 } )
    ->Iterations( 1 )
    ->Repetitions( 3 )
    ->Unit( benchmark::kSecond );

BENCHMARK_MAIN();
