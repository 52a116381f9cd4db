// quarn-implicit-mpi: the implicit scalar function of quarn-implicit on a
// grid split between MPI processes, written as a parallel VTK image.
//
//   mpiexec -n 4 quarn-implicit-mpi [options] [points.csv] [-- PETSc options]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>

#include <absl/strings/str_cat.h>

#include <corvane/basic/concatenate.hpp>
#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <corvane/basic/timer.hpp>
#include <corvane/geometry/bounding_box.hpp>
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>

#include "command_line.hpp"
#include "distributed_curvature_minimization.hpp"
#include "folded_layers_sample.hpp"
#include "implicit_grid.hpp"
#include "implicit_memory.hpp"
#include "implicit_options.hpp"
#include "memory_check.hpp"
#include "parallel_image_writer.hpp"
#include "value_points_csv.hpp"

namespace
{
    using quarn::index_t;
    using quarn::local_index_t;
    using quarn::apps::InputError;

    // Name of the single point attribute in the written image, also printed in the summary.
    constexpr std::string_view ATTRIBUTE_NAME = "implicit_value";
    // PETSc numbers the grid's vertices with 32-bit signed integers.
    constexpr double MAX_GRID_VERTICES = 2147483647.;
    // The coarsest multigrid level keeps at most this many cells along the
    // longest axis: cell counts are rounded up to a multiple of the power of
    // two that gets there.
    constexpr index_t COARSEST_CELLS = 32;

    using Options = quarn::apps::ImplicitOptions;

    // Returns nothing when parse_implicit_options yields no options, which main turns into a
    // success exit; the default output is implicit.pvti.
    std::optional< Options > parse_options( int argc, char** argv )
    {
        CLI::App app { "Computes the smoothest scalar function through value "
                       "points on a grid split between MPI processes, and "
                       "writes it as a parallel VTK image (.pvti and one .vti "
                       "per process). Without an input file, runs on a "
                       "built-in sample of folded layers. Options after '--' "
                       "go to PETSc.",
            "quarn-implicit-mpi" };
        app.footer( "Input: one point per line, \"x, y[, z], value[, "
                    "weight]\", as for quarn-implicit. Cell counts are "
                    "rounded up, widening the margin, so that multigrid can "
                    "halve them down to at most 32 cells.\n" );
        return quarn::apps::parse_implicit_options(
            app, "implicit.pvti", argc, argv );
    }

    // The value points and the grid, read and chosen by process 0. An input
    // error there is thrown there and makes the others stop quietly.
    template < index_t dimension >
    std::optional< quarn::apps::ImplicitGrid< dimension > > read_input(
        const Options& options, int rank,
        std::vector< quarn::apps::ValuePoint< dimension > >& points )
    {
        // Stays default on the other processes until the broadcasts below fill it.
        quarn::apps::ImplicitGrid< dimension > choice;
        std::optional< InputError > failure;
        if ( rank == 0 )
        {
            try
            {
                // Only process 0 holds the points; the others keep an empty vector and receive
                // only the grid.
                points = options.input
                    ? quarn::apps::read_value_points_csv< dimension >(
                        *options.input )
                    : quarn::apps::folded_layers_sample< dimension >();
                quarn::BoundingBox< dimension > box;
                for ( const auto& point : points )
                {
                    box.add_point( point.position );
                }
                choice = quarn::apps::choose_implicit_grid< dimension >(
                    options, box, MAX_GRID_VERTICES, COARSEST_CELLS );
            }
            catch ( const InputError& error )
            {
                failure = error;
            }
        }
        // Every process must join this broadcast before anyone throws, otherwise the others would
        // block in the broadcasts that follow.
        int failed = failure ? 1 : 0;
        MPI_Bcast( &failed, 1, MPI_INT, 0, MPI_COMM_WORLD );
        if ( failure )
        {
            // Process 0 rethrows its own error so the caller reports it; the others see `failed`
            // set and return nothing instead.
            throw *failure;
        }
        if ( failed != 0 )
        {
            return std::nullopt;
        }
        // Origin, cell counts and lengths are all the grid needs; each broadcast sends `dimension`
        // entries from process 0.
        MPI_Bcast(
            choice.origin.data(), dimension, MPI_DOUBLE, 0, MPI_COMM_WORLD );
        MPI_Bcast(
            choice.cells.data(), dimension, MPI_UNSIGNED, 0, MPI_COMM_WORLD );
        MPI_Bcast(
            choice.lengths.data(), dimension, MPI_DOUBLE, 0, MPI_COMM_WORLD );
        return choice;
    }

    // Each process adds up what the processes on its machine need and
    // compares it with the machine's available memory; the first process
    // reports the machine shortest of memory and the others stop quietly.
    template < index_t dimension >
    bool memory_fits( const Options& options,
        const quarn::apps::ImplicitGrid< dimension >& choice, int rank,
        int nb_processes )
    {
        if ( options.skip_memory_check )
        {
            return true;
        }
        // Groups the processes that share memory, so those on one machine are counted against that
        // machine's available memory.
        MPI_Comm machine {};
        MPI_Comm_split_type( MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank,
            MPI_INFO_NULL, &machine );
        int nb_on_machine { 1 };
        MPI_Comm_size( machine, &nb_on_machine );
        MPI_Comm_free( &machine );
        // For instance, 4 processes on a machine each needing 3 GiB give 12 GiB; with 8 GiB
        // available the ratio is 1.5 and the run is refused.
        const auto needed = nb_on_machine
            * quarn::apps::distributed_peak_bytes_per_process< dimension >(
                choice.cells, nb_processes );
        const auto available = quarn::apps::available_memory_bytes();
        // Laid out as a double then an int to match MPI_DOUBLE_INT, so MPI_MAXLOC returns the
        // largest ratio and the rank holding it. Unknown available memory gives ratio 0, which
        // never refuses, and the max with 1 keeps the divisor from being zero.
        struct
        {
            double ratio;
            int rank;
        } local { available
                ? needed / std::max( 1., static_cast< double >( *available ) )
                : 0.,
            rank },
            worst {};
        MPI_Allreduce(
            &local, &worst, 1, MPI_DOUBLE_INT, MPI_MAXLOC, MPI_COMM_WORLD );
        // The reduced result is the same on every process, so all take this branch together.
        if ( worst.ratio <= 1 )
        {
            return true;
        }
        double figures[2] { needed,
            available ? static_cast< double >( *available ) : 0. };
        // The figures come from the worst process, so process 0 reports that machine's numbers
        // rather than its own.
        MPI_Bcast( figures, 2, MPI_DOUBLE, worst.rank, MPI_COMM_WORLD );
        if ( rank != 0 )
        {
            return false;
        }
        throw InputError { quarn::apps::memory_refusal( figures[0], figures[1],
            "use fewer cells (--cells, --cell-size), or spread the processes "
            "over more machines" ) };
    }

    // The largest resident size of this process so far; ru_maxrss is divided by 1024, taking it as
    // KiB, to give MiB.
    double peak_memory_mib()
    {
        rusage usage {};
        getrusage( RUSAGE_SELF, &usage );
        return static_cast< double >( usage.ru_maxrss ) / 1024.;
    }

    template < index_t dimension >
    int run( const Options& options, int rank, int nb_processes )
    {
        using quarn::Logger;
        const quarn::Timer total;
        const auto source = options.input.value_or( "built-in sample" );
        Logger::info( "Reading value points from ", source );
        std::vector< quarn::apps::ValuePoint< dimension > > points;
        // Every process must call this, though only process 0 reads.
        const auto choice = read_input< dimension >( options, rank, points );
        // A read failure fails on every process at once, so the collective calls inside
        // memory_fits are entered by all processes or by none.
        if ( !choice
            || !memory_fits< dimension >(
                options, *choice, rank, nb_processes ) )
        {
            return EXIT_FAILURE;
        }
        // Failures of the solver happen on every process alike; the first
        // reports them as bad input, the others stop quietly.
        const auto cannot_compute = [&]( const quarn::CorvaneException& error )
        {
            if ( rank != 0 )
            {
                return EXIT_FAILURE;
            }
            throw InputError { quarn::concatenate( source,
                ": the function cannot be computed on this grid: ",
                error.what() ) };
        };
        std::optional< quarn::DistributedCurvatureMinimization< dimension > >
            built;
        try
        {
            // Built inside try so a CorvaneException from the grid goes through cannot_compute on
            // every process.
            built.emplace( MPI_COMM_WORLD,
                quarn::Point< dimension > { choice->origin }, choice->cells,
                choice->lengths );
        }
        catch ( const quarn::CorvaneException& error )
        {
            return cannot_compute( error );
        }
        auto& solver = *built;
        const auto& grid = solver.grid();
        // Text such as "64 x 32", used both in the log and in the summary.
        std::string grid_size;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            absl::StrAppend( &grid_size, axis == 0 ? "" : " x ",
                grid.nb_cells_in_direction( axis ) );
        }
        Logger::info( "Grid of ", grid_size, " cells, ",
            grid.nb_grid_vertices(), " nodes, cell length ",
            grid.cell_length_in_direction( 0 ), ", on ", nb_processes,
            " processes" );

        const quarn::Timer solve;
        // On processes other than 0 this stays empty, since the points were read only there.
        std::vector< quarn::DistributedValuePoint< dimension > > given;
        given.reserve( points.size() );
        for ( const auto& point : points )
        {
            given.push_back( { point.position, point.value, point.weight } );
        }
        solver.set_value_points( given );
        Logger::info( "Assembling and solving" );
        quarn::DistributedSolveReport report;
        try
        {
            report = solver.compute_scalar_function();
        }
        catch ( const quarn::CorvaneException& error )
        {
            return cannot_compute( error );
        }
        const auto solve_time = solve.duration();

        // Misfit at the points each process owns, then summed up.
        double misfit[3] { 0., 0., 0. };
        // The three slots hold the count of owned points, the sum of squared errors and the
        // largest error.
        for ( const auto& point : solver.owned_value_points() )
        {
            const double error = std::abs(
                solver.interpolate( point.position ) - point.value );
            misfit[0] += 1.;
            misfit[1] += error * error;
            misfit[2] = std::max( misfit[2], error );
        }
        double sums[2] { 0., 0. };
        double largest[2] { 0., 0. };
        // Count and squared sum are added up on process 0, while the largest error and peak memory
        // are reduced as maxima. For example, two points with errors 0.3 and 0.4 give sums 2 and
        // 0.25, so an RMS of sqrt(0.125), about 0.354.
        MPI_Reduce( misfit, sums, 2, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD );
        const double local_peaks[2] { misfit[2], peak_memory_mib() };
        MPI_Reduce(
            local_peaks, largest, 2, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD );
        Logger::info( "Writing ", options.output );
        // write_parallel_image calls collective MPI operations, so every process must reach it
        // before the others return.
        quarn::apps::write_output(
            [&]
            {
                quarn::apps::write_parallel_image( MPI_COMM_WORLD, solver,
                    options.output, std::string { ATTRIBUTE_NAME } );
            } );
        if ( rank != 0 )
        {
            return EXIT_SUCCESS;
        }

        // Points that no process counted as owned show up as skipped.
        const auto nb_used = static_cast< std::size_t >( sums[0] );
        std::printf( "input:          %s (%zu points, %zuD)\n", source.c_str(),
            points.size(), static_cast< std::size_t >( dimension ) );
        std::printf( "grid:           %s cells, %u nodes\n", grid_size.c_str(),
            grid.nb_grid_vertices() );
        std::printf( "points:         %zu used, %zu skipped\n", nb_used,
            points.size() - nb_used );
        std::printf( "data misfit:    %.3g RMS, %.3g max\n",
            nb_used > 0 ? std::sqrt( sums[1] / nb_used ) : 0., largest[0] );
        std::printf( "processes:      %d\n", nb_processes );
        std::printf( "iterations:     %u (multigrid on %u levels, relative "
                     "residual %.2g)\n",
            report.iterations, report.multigrid_levels,
            report.relative_residual );
        std::printf( "solve:          %s\n", solve_time.c_str() );
        std::printf( "memory:         %.0f MiB peak on the largest process\n",
            largest[1] );
        std::printf( "total:          %s\n", total.duration().c_str() );
        std::printf( "output:         %s (attribute \"%s\")\n",
            options.output.c_str(), std::string { ATTRIBUTE_NAME }.c_str() );
        return EXIT_SUCCESS;
    }
} // namespace

int main( int argc, char** argv )
{
    // Arguments after "--" are PETSc's.
    int nb_tool_arguments = argc;
    // PETSc gets the program name followed by everything after "--"; the tool's parser sees only
    // the arguments before it.
    std::vector< char* > petsc_arguments { argv[0] };
    for ( int i = 1; i < argc; ++i )
    {
        if ( std::string_view { argv[i] } == "--" )
        {
            nb_tool_arguments = i;
            petsc_arguments.insert(
                petsc_arguments.end(), argv + i + 1, argv + argc );
            break;
        }
    }
    int nb_petsc_arguments = static_cast< int >( petsc_arguments.size() );
    // The null entry ends the array as argv does, but it is not counted in nb_petsc_arguments.
    petsc_arguments.push_back( nullptr );
    char** petsc_argv = petsc_arguments.data();
    const quarn::PetscSession session { nb_petsc_arguments, petsc_argv };
    int rank { 0 };
    int nb_processes { 1 };
    MPI_Comm_rank( MPI_COMM_WORLD, &rank );
    MPI_Comm_size( MPI_COMM_WORLD, &nb_processes );
    const auto body = [&]
    {
        const auto options = parse_options( nb_tool_arguments, argv );
        if ( !options )
        {
            return EXIT_SUCCESS;
        }
        // Only process 0 logs at the requested level; the others log warnings and worse.
        quarn::Logger::set_level( rank != 0
                ? quarn::Logger::Level::warn
                : quarn::apps::implicit_log_level( *options ) );
        quarn::NumericsScalarFunctionLibrary::initialize();
        // Any dimension other than 2 runs in 3D.
        return options->dimension == 2
            ? run< 2 >( *options, rank, nb_processes )
            : run< 3 >( *options, rank, nb_processes );
    };
    // Process 0 runs under run_tool, which reports failures; the other processes swallow them.
    if ( rank == 0 )
    {
        return quarn::apps::run_tool( "quarn-implicit-mpi", body );
    }
    // Every process parses the same command line; only the first reports.
    try
    {
        return body();
    }
    catch ( const std::exception& )
    {
        return EXIT_FAILURE;
    }
}
