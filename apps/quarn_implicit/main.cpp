// quarn-implicit: computes an implicit scalar function from value points, and
// optionally orientations, and writes it on a regular grid as a VTK image.
//
//   quarn-implicit [options] [points.csv]
//
// Without an input file it runs on a built-in sample of folded layers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/strings/ascii.h>
#include <absl/strings/numbers.h>
#include <absl/strings/str_cat.h>
#include <absl/strings/str_format.h>
#include <absl/strings/str_split.h>

#include <tbb/task_arena.h>

#include <corvane/basic/concatenate.hpp>
#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <corvane/basic/timer.hpp>
#include <corvane/mesh/io/save_edged_curve_vtp.hpp>
#include <corvane/mesh/io/save_regular_grid_vti.hpp>
#include <corvane/mesh/io/save_surface_mesh_vtp.hpp>
#include <quarn/numerics/core/solve_progress.hpp>
#include <quarn/numerics/scalar_function/computation_grid.hpp>
#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/isosurface_extraction.hpp>
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>
#include <quarn/numerics/scalar_function/scalar_function_evaluation.hpp>

#include "command_line.hpp"
#include "folded_layers_sample.hpp"
#include "implicit_grid.hpp"
#include "implicit_memory.hpp"
#include "implicit_options.hpp"
#include "memory_check.hpp"
#include "orientations_csv.hpp"
#include "progress_line.hpp"
#include "value_points_csv.hpp"

namespace
{
    using quarn::index_t;
    using quarn::local_index_t;
    using quarn::apps::InputError;

    // The solver stores the function on the grid under this name, and the image is saved with the
    // same attribute name.
    constexpr std::string_view ATTRIBUTE_NAME = "implicit_value";
    // Beyond this the grid would not fit a workstation's memory anyway.
    constexpr double MAX_GRID_VERTICES = 2e8;
    // The full settings of this tool: the shared grid and logging options, plus the orientation,
    // smoothing, output format and iso-value choices that parse_options fills in.
    struct Options
    {
        quarn::apps::ImplicitOptions common;
        std::optional< std::string > orientations;
        quarn::apps::OrientationColumns orientation_columns {
            quarn::apps::OrientationColumns::gradient
        };
        // The gradient norm that each dip is turned into when orientations are read with --dips.
        double dip_gradient { 1. };
        // Nothing: chosen from the data by cross-validation.
        std::optional< double > smoothing;
        // Only --weighting equation-count changes this default.
        quarn::CurvatureWeighting weighting {
            quarn::CurvatureWeighting::unit_free
        };
        // Orientation-only rows leave the function's scale to a weak row of their
        // own, and conjugate gradients converge slowly on them, so gradients
        // keep their magnitude unless asked.
        bool gradient_magnitude { true };
        // Applies to both the image and the iso-surface files, whose VtkOutputOptions take the
        // same binary flag.
        bool ascii { false };
        // Empty unless --iso is given. The order is kept, so the K of each iso file matches the
        // position of its value.
        std::vector< double > isovalues;
    };

    // "v1,v2,...": finite numbers, in the order given.
    std::vector< double > parse_isovalues( const std::string& text )
    {
        std::vector< double > values;
        // Each item is trimmed and must parse as a finite double, so "1, 2.5" gives {1, 2.5}. An
        // empty item as in "1,,2", or a non-finite value, throws with the whole text in the
        // message.
        for ( const auto item : absl::StrSplit( text, ',' ) )
        {
            const std::string value { absl::StripAsciiWhitespace( item ) };
            double number { 0. };
            if ( !absl::SimpleAtod( value, &number )
                || !std::isfinite( number ) )
            {
                throw InputError { quarn::concatenate(
                    "option --iso: expected numbers separated by commas, got '",
                    text, "'" ) };
            }
            values.push_back( number );
        }
        return values;
    }

    // OUTPUT_iso_K.vtp, K counting from 1, beside the image.
    std::string isosurface_path( const std::string& output, std::size_t index )
    {
        // The last dot counts as an extension only when it comes after the last '/'. So
        // "out/model.vti" gives "out/model_iso_1.vtp", while "run.d/model" keeps its whole text as
        // the stem and gives "run.d/model_iso_1.vtp".
        const auto stem_end = output.rfind( '.' );
        const auto separator = output.find_last_of( '/' );
        const auto stem = stem_end == std::string::npos
                || ( separator != std::string::npos && stem_end < separator )
            ? output
            : output.substr( 0, stem_end );
        return absl::StrCat( stem, "_iso_", index + 1, ".vtp" );
    }

    // The iso-surfaces (iso-lines in 2D) of the computed function, one file
    // per value; returns a summary line per file.
    template < index_t dimension >
    std::vector< std::string > write_isosurfaces(
        const quarn::ComputationGrid< dimension >& grid,
        const Options& options )
    {
        // Binary unless --ascii, like the image.
        const quarn::VtkOutputOptions vtk { !options.ascii, {} };
        std::vector< std::string > lines;
        // Shared by both dimensions: it writes one mesh, choosing the writer at compile time, and
        // appends its summary line. index selects both the file name and the iso-value shown in
        // the label.
        const auto write = [&]( std::size_t index, const auto& mesh,
                               const char* elements, index_t count )
        {
            const auto path = isosurface_path( options.common.output, index );
            quarn::Logger::info( "Writing ", path );
            if constexpr ( dimension == 3 )
            {
                quarn::save_surface_mesh_vtp( mesh, path, vtk );
            }
            else
            {
                quarn::save_edged_curve_vtp( mesh, path, vtk );
            }
            // Aligned with the other summary lines.
            auto label = absl::StrCat( "iso ", options.isovalues[index], ":" );
            // Pads the label to 16 characters, the width of "input:          " in the summary, and
            // keeps at least one space after longer labels. For example, "iso 0.5:" gets 8 spaces
            // added.
            label.resize(
                std::max< std::size_t >( label.size() + 1, 16 ), ' ' );
            lines.push_back(
                absl::StrCat( label, path, " (", count, " ", elements, ")" ) );
        };
        if constexpr ( dimension == 3 )
        {
            // One surface per iso-value, each dereferenced when written, with its polygon count
            // reported.
            const auto surfaces
                = quarn::extract_isosurfaces( grid, options.isovalues );
            for ( std::size_t index = 0; index < surfaces.size(); ++index )
            {
                write( index, *surfaces[index], "triangles",
                    surfaces[index]->nb_polygons() );
            }
        }
        else
        {
            // In 2D the same is done with iso-lines, reporting their edge count.
            const auto curves
                = quarn::extract_isolines( grid, options.isovalues );
            for ( std::size_t index = 0; index < curves.size(); ++index )
            {
                write(
                    index, *curves[index], "edges", curves[index]->nb_edges() );
            }
        }
        return lines;
    }

    // "solving: conjugate gradients, iteration 12, residual 3.1e-06".
    std::string progress_text( const quarn::internal::SolveProgress& step )
    {
        // Only the conjugate-gradient stage carries an iteration and residual to show; other
        // stages show their name alone.
        if ( step.stage != "conjugate gradients" )
        {
            return absl::StrCat( "solving: ", std::string { step.stage } );
        }
        return absl::StrFormat( "solving: conjugate gradients, iteration %u, "
                                "residual %.2g",
            step.iteration, step.relative_residual );
    }

    // The iterations of the solve, from its last stage.
    std::string iterations_summary( const quarn::internal::SolveProgress& step )
    {
        // A factorisation, the normal-equations stage and an empty stage all report no iterations.
        // Only other stages report the count and residual of their last step.
        if ( step.stage == "factorisation" )
        {
            return "none (Cholesky factorisation)";
        }
        if ( step.stage == "normal equations" || step.stage.empty() )
        {
            return "none";
        }
        return absl::StrFormat(
            "%u (conjugate gradients, relative residual %.2g)", step.iteration,
            step.relative_residual );
    }

    // Returns nothing when the program should stop successfully (--help).
    std::optional< Options > parse_options( int argc, char** argv )
    {
        CLI::App app { "Computes the smoothest scalar function through value "
                       "points and writes it on a regular grid as a VTK "
                       "image (.vti). Without an input file, runs on a "
                       "built-in sample of folded layers.",
            "quarn-implicit" };
        app.footer(
            "Value points: one per line, \"x, y[, z], value[, weight]\"; "
            "the weight defaults to 1. Orientations: \"x, y[, z], gx, gy[, "
            "gz][, weight]\", the gradient of the function, of which only "
            "the direction counts with --directions-only; with --dips, "
            "\"x, y, z, dip_direction, dip[, weight]\" in degrees, the dip "
            "direction clockwise from north (+y) and the dip downward from "
            "the horizontal, or in 2D \"x, y, dip[, weight]\", the dip "
            "towards +x (negative towards -x); a dip stands for the layer's "
            "upward normal times --dip-gradient, so values grow upward. "
            "Blank lines and lines starting with '#' are skipped. A first "
            "line of column names (x, y, z, value, gx, gy, gz, dip, "
            "dip_direction, weight) is honoured: columns may then come in "
            "any order and others are ignored; a header naming \"dip\" "
            "implies --dips. A header naming none of them is skipped.\n" );
        Options options;
        std::string orientations, smoothing, dip_gradient, isovalues;
        app.add_option( "--orientations", orientations,
               "orientations (CSV): gradients, or dips with --dips" )
            ->type_name( "FILE" );
        bool dips { false };
        app.add_flag( "--dips", dips,
            "orientations are dip directions and dips in degrees" );
        app.add_option( "--dip-gradient", dip_gradient,
               "gradient norm a dip stands for (default 1)" )
            ->type_name( "G" );
        bool directions_only { false };
        app.add_flag( "--directions-only", directions_only,
            "orientations only orient the function (the gradient "
            "perpendicular to the plane they give, on their side), without "
            "imposing a magnitude" );
        app.add_option( "--smoothing", smoothing,
               "factor on the curvature weight, or \"auto\" (the default) "
               "to choose it by cross-validation of the value points" )
            ->type_name( "F|auto" );
        std::string weighting;
        app.add_option( "--weighting", weighting,
               "curvature weight the factor scales: \"unit-free\" (the "
               "default; the same in any unit of length and on any grid) or "
               "\"equation-count\" (the library's default)" )
            ->type_name( "W" );
        app.add_option( "--iso", isovalues,
               "values whose iso-surfaces (iso-lines in 2D) are written beside "
               "the image, one OUTPUT_iso_K.vtp per value" )
            ->type_name( "V1,V2,..." );
        app.add_flag( "--ascii", options.ascii,
            "write the image as ASCII text instead of binary" );
        // This call registers the shared options and parses the command line, so every option of
        // this tool has to be added to app before it.
        auto common = quarn::apps::parse_implicit_options(
            app, "implicit.vti", argc, argv );
        if ( !common )
        {
            return std::nullopt;
        }
        options.common = std::move( *common );
        // Orientations impose their full gradient unless --directions-only is given.
        options.gradient_magnitude = !directions_only;
        if ( !orientations.empty() )
        {
            options.orientations = orientations;
        }
        if ( dips )
        {
            options.orientation_columns = quarn::apps::OrientationColumns::dips;
        }
        if ( !dip_gradient.empty() )
        {
            options.dip_gradient = quarn::apps::parse_option_number(
                "--dip-gradient", dip_gradient, 0, false );
        }
        // "auto" and an absent --smoothing both leave the factor unset, which run treats as a
        // request for cross-validation.
        if ( smoothing == "auto" )
        {
            options.smoothing.reset();
        }
        else if ( !smoothing.empty() )
        {
            options.smoothing = quarn::apps::parse_option_number(
                "--smoothing", smoothing, 0, false );
        }
        // An empty value or "unit-free" keeps the default, and any other word is rejected.
        if ( weighting == "equation-count" )
        {
            options.weighting = quarn::CurvatureWeighting::equation_count;
        }
        else if ( !weighting.empty() && weighting != "unit-free" )
        {
            throw InputError { quarn::concatenate(
                "option --weighting: expected unit-free or equation-count, "
                "got '",
                weighting, "'" ) };
        }
        if ( !isovalues.empty() )
        {
            options.isovalues = parse_isovalues( isovalues );
        }
        return options;
    }

    // A grid over the points' box plus the margin, with square/cubic cells.
    template < index_t dimension >
    int run( const Options& options )
    {
        using quarn::Logger;
        // Started first so that the total covers reading, solving and writing.
        const quarn::Timer total;
        const auto source = options.common.input.value_or( "built-in sample" );
        Logger::info( "Reading value points from ", source );
        // Without an input file, the built-in sample for this dimension is read, and messages name
        // the source as "built-in sample".
        const auto points = options.common.input
            ? quarn::apps::read_value_points_csv< dimension >(
                *options.common.input )
            : quarn::apps::folded_layers_sample< dimension >();

        // Collects the value points with their weights, and later the orientations, as the
        // constraints the solver fits.
        quarn::DataConstraintsManager< dimension > data;
        for ( const auto& point : points )
        {
            data.add_data_point( point.position, point.value, point.weight );
        }
        if ( options.orientations )
        {
            Logger::info( "Reading orientations from ", *options.orientations );
            for ( const auto& orientation :
                quarn::apps::read_orientations_csv< dimension >(
                    *options.orientations, options.orientation_columns,
                    options.dip_gradient ) )
            {
                data.add_gradient_data( orientation.position,
                    orientation.gradient, orientation.weight );
            }
        }
        // The grid is laid over the box the manager reports once all constraints are added. No
        // coarsest_cells is passed, so no power-of-two rounding happens. Grids with more than
        // MAX_GRID_VERTICES nodes are refused.
        const auto layout = quarn::apps::choose_implicit_grid< dimension >(
            options.common, data.data_bounding_box(), MAX_GRID_VERTICES );
        // Estimated before any grid storage is made. The extra automatic-smoothing cost applies
        // exactly when no factor was fixed, and the hint names the options that shrink the grid.
        quarn::apps::check_memory(
            quarn::apps::implicit_peak_bytes< dimension >( layout.cells,
                data.nb_data_points(), !options.smoothing.has_value() ),
            options.common.skip_memory_check,
            "use fewer cells (--cells, --cell-size), or quarn-implicit-mpi on "
            "several machines" );
        // Built from the plain layout numbers. Every axis has the same cell length, which is why
        // only axis 0 is logged below.
        quarn::ComputationGrid< dimension > grid { quarn::Point< dimension > {
                                                       layout.origin },
            layout.cells, layout.lengths };
        // For example, "64 x 35 x 35", used both in the log and in the summary.
        std::string grid_size;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            absl::StrAppend( &grid_size, axis == 0 ? "" : " x ",
                grid.nb_cells_in_direction( axis ) );
        }
        Logger::info( "Grid of ", grid_size, " cells, ",
            grid.nb_grid_vertices(), " nodes, cell length ",
            grid.cell_length_in_direction( 0 ) );

        const quarn::Timer solve;
        // Declared outside the try block, so the summary can still read the last reported stage
        // after the solver is gone.
        quarn::internal::SolveProgress last_step;
        double smoothing { 0. };
        // Library failures during setup or the solve are rethrown as InputError with the input's
        // source named in front.
        try
        {
            quarn::FDMCurvatureMinimization< dimension > solver { grid, data };
            // Orientations are used only when a file was given.
            solver.set_orientation_data_used(
                options.orientations.has_value() );
            solver.set_gradient_magnitude_used( options.gradient_magnitude );
            solver.set_curvature_weighting( options.weighting );
            if ( options.smoothing )
            {
                solver.set_smoothing_factor( *options.smoothing );
            }
            else
            {
                Logger::info( "Choosing the smoothing factor" );
                solver.set_smoothing_factor(
                    quarn::SmoothingChoice::automatic );
            }
            Logger::info( "Assembling and solving" );
            quarn::apps::ProgressLine progress;
            // The observer is active while this scope object lives, which spans the solve. It
            // keeps the latest step for the summary and refreshes the progress line.
            const quarn::internal::SolveProgressScope observe {
                [&]( const quarn::internal::SolveProgress& step )
                {
                    last_step = step;
                    progress.update( progress_text( step ) );
                }
            };
            // The result is stored on grid under ATTRIBUTE_NAME, the attribute the image writer
            // saves below.
            solver.compute_scalar_function( ATTRIBUTE_NAME );
            // With automatic smoothing, this is the factor that cross-validation chose; the
            // summary prints it.
            smoothing = solver.smoothing_factor();
        }
        catch ( const quarn::CorvaneException& error )
        {
            throw InputError { quarn::concatenate( source,
                ": the function cannot be computed on this grid: ",
                error.what() ) };
        }
        // Taken after the try block, so it covers solver setup, the smoothing choice and the
        // solve.
        const auto solve_time = solve.duration();

        std::vector< quarn::Point< dimension > > positions;
        positions.reserve( points.size() );
        for ( const auto& point : points )
        {
            positions.push_back( point.position );
        }
        // Evaluates the computed function back at each value point, keeping the order of points.
        const auto fitted
            = quarn::evaluate< dimension >( grid, positions ).values;
        index_t nb_used { 0 };
        double squared_misfit { 0. };
        double largest_misfit { 0. };
        for ( std::size_t index = 0; index < points.size(); ++index )
        {
            // NaN results are left out of the misfit and reported as skipped points.
            if ( !std::isnan( fitted[index] ) )
            {
                ++nb_used;
                const double misfit
                    = std::abs( fitted[index] - points[index].value );
                squared_misfit += misfit * misfit;
                largest_misfit = std::max( largest_misfit, misfit );
            }
        }
        Logger::info( "Writing ", options.common.output );
        const quarn::Timer write;
        // The image is written before the iso-surfaces, and write times this save alone.
        quarn::apps::write_output(
            [&]
            {
                quarn::save_regular_grid_vti( grid, options.common.output,
                    quarn::VtkOutputOptions {
                        !options.ascii, std::string { ATTRIBUTE_NAME } } );
            } );
        const auto write_time = write.duration();
        std::vector< std::string > isosurface_lines;
        // The iso-surfaces are extracted from the function already stored on grid. Their summary
        // lines are printed after the write time.
        quarn::apps::write_output(
            [&] { isosurface_lines = write_isosurfaces( grid, options ); } );

        // Summary lines share a 16-character label column.
        std::printf( "input:          %s (%zu points, %zuD)\n", source.c_str(),
            points.size(), static_cast< std::size_t >( dimension ) );
        std::printf( "grid:           %s cells, %u nodes\n", grid_size.c_str(),
            grid.nb_grid_vertices() );
        std::printf( "points:         %u used, %zu skipped\n", nb_used,
            points.size() - nb_used );
        if ( options.orientations )
        {
            std::printf( "orientations:   %u (%s)\n", data.nb_gradient_data(),
                options.gradient_magnitude ? "gradients" : "directions only" );
        }
        std::printf( "smoothing:      %.3g (%s, %s weighting)\n", smoothing,
            options.smoothing ? "fixed" : "chosen by cross-validation",
            options.weighting == quarn::CurvatureWeighting::unit_free
                ? "unit-free"
                : "equation-count" );
        // Example: misfits of 0.1 and 0.3 give an RMS of sqrt((0.01 + 0.09) / 2) ≈ 0.224. With no
        // used points, both figures print as 0.
        std::printf( "data misfit:    %.3g RMS, %.3g max\n",
            nb_used > 0 ? std::sqrt( squared_misfit / nb_used ) : 0.,
            largest_misfit );
        std::printf( "solve:          %s\n", solve_time.c_str() );
        std::printf(
            "iterations:     %s\n", iterations_summary( last_step ).c_str() );
        // Reports the most threads the current task arena can use.
        std::printf(
            "threads:        %d\n", tbb::this_task_arena::max_concurrency() );
        std::printf( "write:          %s (%s)\n", write_time.c_str(),
            options.ascii ? "ASCII" : "binary" );
        for ( const auto& line : isosurface_lines )
        {
            std::printf( "%s\n", line.c_str() );
        }
        std::printf( "total:          %s\n", total.duration().c_str() );
        std::printf( "output:         %s (attribute \"%s\")\n",
            options.common.output.c_str(),
            std::string { ATTRIBUTE_NAME }.c_str() );
        return EXIT_SUCCESS;
    }
} // namespace

int main( int argc, char** argv )
{
    return quarn::apps::run_tool( "quarn-implicit",
        [&]
        {
            // An empty result means parsing asked for a successful stop, such as --help.
            const auto options = parse_options( argc, argv );
            if ( !options )
            {
                return EXIT_SUCCESS;
            }
            // The level is set before the library is initialised and before any run, so later
            // messages follow --quiet and --verbose.
            quarn::Logger::set_level(
                quarn::apps::implicit_log_level( options->common ) );
            quarn::NumericsScalarFunctionLibrary::initialize();
            // Any dimension other than 2 runs the 3D instance; parsing lets only 2 or 3 through.
            return options->common.dimension == 2 ? run< 2 >( *options )
                                                  : run< 3 >( *options );
        } );
}
