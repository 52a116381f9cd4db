// quarn-implicit: computes an implicit scalar function from value points and
// writes it on a regular grid as a VTK image.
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

#include <absl/strings/str_cat.h>

#include <corvane/basic/concatenate.hpp>
#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <corvane/basic/timer.hpp>
#include <corvane/mesh/io/save_regular_grid_vti.hpp>
#include <quarn/numerics/scalar_function/computation_grid.hpp>
#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>

#include "folded_layers_sample.hpp"
#include "grid_interpolation.hpp"
#include "value_points_csv.hpp"

namespace
{
    using quarn::index_t;
    using quarn::local_index_t;
    using quarn::apps::InputError;

    constexpr std::string_view ATTRIBUTE_NAME = "implicit_value";
    // Beyond this the grid would not fit a workstation's memory anyway.
    constexpr double MAX_GRID_VERTICES = 2e8;

    struct Options
    {
        std::optional< std::string > input;
        std::string output { "implicit.vti" };
        index_t dimension { 3 };
        std::optional< index_t > cells;
        std::optional< double > cell_size;
        double margin { 0.05 };
        bool quiet { false };
    };

    void print_usage( std::FILE* stream )
    {
        std::fputs(
            "Usage: quarn-implicit [options] [points.csv]\n"
            "Computes the smoothest scalar function through value points and "
            "writes it\n"
            "on a regular grid as a VTK image (.vti). Without an input file, "
            "runs on a\n"
            "built-in sample of folded layers.\n"
            "\n"
            "Input: one point per line, \"x, y[, z], value[, weight]\"; a "
            "header line,\n"
            "blank lines and lines starting with '#' are skipped; the weight "
            "defaults to 1.\n"
            "\n"
            "Options:\n"
            "  -o, --output FILE     output file (default implicit.vti)\n"
            "  -d, --dimension 2|3   dimension of the points (default 3)\n"
            "  -n, --cells N         cells along the longest side (default 64 "
            "in 3D, 256 in 2D)\n"
            "  -s, --cell-size H     cell length, instead of --cells\n"
            "  -m, --margin F        margin around the data, as a fraction of "
            "its longest\n"
            "                        side (default 0.05)\n"
            "  -q, --quiet           log warnings and errors only\n"
            "  -h, --help            this text\n",
            stream );
    }

    double parse_positive( std::string_view option, const char* text )
    {
        char* end { nullptr };
        const double value = std::strtod( text, &end );
        if ( end == text || *end != '\0' || !std::isfinite( value )
            || value < 0. )
        {
            throw InputError { quarn::concatenate( "option ", option,
                ": expected a non-negative number, got '", text, "'" ) };
        }
        return value;
    }

    // Returns nothing when the program should stop successfully (--help).
    std::optional< Options > parse_options( int argc, char** argv )
    {
        Options options;
        for ( int i = 1; i < argc; ++i )
        {
            const std::string_view argument { argv[i] };
            const auto value = [&]() -> const char*
            {
                if ( i + 1 >= argc )
                {
                    throw InputError { quarn::concatenate(
                        "option ", argument, " needs a value" ) };
                }
                return argv[++i];
            };
            if ( argument == "-h" || argument == "--help" )
            {
                print_usage( stdout );
                return std::nullopt;
            }
            if ( argument == "-o" || argument == "--output" )
            {
                options.output = value();
            }
            else if ( argument == "-d" || argument == "--dimension" )
            {
                const std::string_view dimension { value() };
                if ( dimension != "2" && dimension != "3" )
                {
                    throw InputError { quarn::concatenate( "option ", argument,
                        ": expected 2 or 3, got '", dimension, "'" ) };
                }
                options.dimension = dimension == "2" ? 2 : 3;
            }
            else if ( argument == "-n" || argument == "--cells" )
            {
                const auto cells = parse_positive( argument, value() );
                if ( cells < 2 || cells != std::floor( cells ) || cells > 1e6 )
                {
                    throw InputError { quarn::concatenate( "option ", argument,
                        ": expected a whole number of cells from 2 to "
                        "1000000" ) };
                }
                options.cells = static_cast< index_t >( cells );
            }
            else if ( argument == "-s" || argument == "--cell-size" )
            {
                options.cell_size = parse_positive( argument, value() );
                if ( *options.cell_size <= 0. )
                {
                    throw InputError { quarn::concatenate( "option ", argument,
                        ": the cell size must be positive" ) };
                }
            }
            else if ( argument == "-m" || argument == "--margin" )
            {
                options.margin = parse_positive( argument, value() );
            }
            else if ( argument == "-q" || argument == "--quiet" )
            {
                options.quiet = true;
            }
            else if ( argument.starts_with( "-" ) && argument.size() > 1 )
            {
                throw InputError { quarn::concatenate(
                    "unknown option ", argument, " (see --help)" ) };
            }
            else if ( options.input )
            {
                throw InputError { "only one input file can be given" };
            }
            else
            {
                options.input = std::string { argument };
            }
        }
        if ( options.cells && options.cell_size )
        {
            throw InputError { "give either --cells or --cell-size, not both" };
        }
        return options;
    }

    // A grid over the points' box plus the margin, with square/cubic cells.
    template < index_t dimension >
    quarn::ComputationGrid< dimension > build_grid(
        const Options& options, const quarn::BoundingBox< dimension >& box )
    {
        double longest { 0. };
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            longest = std::max(
                longest, box.max().value( axis ) - box.min().value( axis ) );
        }
        if ( longest <= 0. && !options.cell_size )
        {
            throw InputError {
                "all value points are at the same position: give --cell-size "
                "to choose the grid"
            };
        }
        const double padded = longest * ( 1. + 2. * options.margin );
        const double cell_length = options.cell_size.value_or(
            padded / options.cells.value_or( dimension == 3 ? 64 : 256 ) );
        std::array< index_t, dimension > cells_number;
        std::array< double, dimension > cells_length;
        quarn::Point< dimension > origin;
        double nb_vertices { 1. };
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            const double extent = box.max().value( axis )
                - box.min().value( axis ) + 2. * options.margin * longest;
            const double cells
                = std::max( 2., std::ceil( extent / cell_length ) );
            nb_vertices *= cells + 1;
            if ( nb_vertices > MAX_GRID_VERTICES )
            {
                throw InputError { quarn::concatenate( "a grid of cells ",
                    cell_length, " long over the data would have more than ",
                    MAX_GRID_VERTICES, " nodes: choose fewer cells" ) };
            }
            cells_number[axis] = static_cast< index_t >( cells );
            cells_length[axis] = cell_length;
            const double center
                = 0.5 * ( box.min().value( axis ) + box.max().value( axis ) );
            origin.set_value( axis, center - 0.5 * cells * cell_length );
        }
        return { origin, cells_number, cells_length };
    }

    template < index_t dimension >
    int run( const Options& options )
    {
        using quarn::Logger;
        const quarn::Timer total;
        const auto source = options.input.value_or( "built-in sample" );
        Logger::info( "Reading value points from ", source );
        const auto points = options.input
            ? quarn::apps::read_value_points_csv< dimension >( *options.input )
            : quarn::apps::folded_layers_sample< dimension >();

        quarn::DataConstraintsManager< dimension > data;
        for ( const auto& point : points )
        {
            data.add_data_point( point.position, point.value, point.weight );
        }
        auto grid
            = build_grid< dimension >( options, data.data_bounding_box() );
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
        try
        {
            quarn::FDMCurvatureMinimization< dimension > solver { grid, data };
            Logger::info( "Assembling and solving" );
            solver.compute_scalar_function( ATTRIBUTE_NAME );
        }
        catch ( const quarn::CorvaneException& error )
        {
            throw InputError { quarn::concatenate( source,
                ": the function cannot be computed on this grid: ",
                error.what() ) };
        }
        const auto solve_time = solve.duration();

        index_t nb_used { 0 };
        double squared_misfit { 0. };
        double largest_misfit { 0. };
        for ( const auto& point : points )
        {
            if ( const auto value
                = quarn::apps::interpolate_node_values( grid, point.position ) )
            {
                ++nb_used;
                const double misfit = std::abs( *value - point.value );
                squared_misfit += misfit * misfit;
                largest_misfit = std::max( largest_misfit, misfit );
            }
        }
        Logger::info( "Writing ", options.output );
        quarn::save_regular_grid_vti( grid, options.output );

        std::printf( "input:          %s (%zu points, %zuD)\n", source.c_str(),
            points.size(), static_cast< std::size_t >( dimension ) );
        std::printf( "grid:           %s cells, %u nodes\n", grid_size.c_str(),
            grid.nb_grid_vertices() );
        std::printf( "points:         %u used, %zu skipped\n", nb_used,
            points.size() - nb_used );
        std::printf( "data misfit:    %.3g RMS, %.3g max\n",
            nb_used > 0 ? std::sqrt( squared_misfit / nb_used ) : 0.,
            largest_misfit );
        std::printf( "solve:          %s\n", solve_time.c_str() );
        std::printf( "total:          %s\n", total.duration().c_str() );
        std::printf( "output:         %s (attribute \"%s\")\n",
            options.output.c_str(), std::string { ATTRIBUTE_NAME }.c_str() );
        return EXIT_SUCCESS;
    }
} // namespace

int main( int argc, char** argv )
{
    try
    {
        const auto options = parse_options( argc, argv );
        if ( !options )
        {
            return EXIT_SUCCESS;
        }
        quarn::Logger::set_level( options->quiet ? quarn::Logger::Level::warn
                                                 : quarn::Logger::Level::info );
        quarn::NumericsScalarFunctionLibrary::initialize();
        return options->dimension == 2 ? run< 2 >( *options )
                                       : run< 3 >( *options );
    }
    catch ( const InputError& error )
    {
        std::fprintf( stderr, "quarn-implicit: %s\n", error.what() );
    }
    catch ( const std::exception& error )
    {
        std::fprintf(
            stderr, "quarn-implicit: unexpected failure: %s\n", error.what() );
    }
    return EXIT_FAILURE;
}
