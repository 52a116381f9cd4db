/*
 * Registers the options that the implicit-function tools share on a CLI11 app, parses the command
 * line and turns the raw text into an ImplicitOptions. It also maps the quiet and verbose flags to
 * a log level. Number options are read into strings first, so an empty string means the option was
 * not given and the struct's defaults stand. They are converted and range-checked only after
 * parsing succeeds.
 */
#include "implicit_options.hpp"

#include <cmath>

#include <corvane/basic/concatenate.hpp>

#include "memory_check.hpp"

namespace quarn::apps
{
    std::optional< ImplicitOptions > parse_implicit_options( CLI::App& app,
        const std::string& default_output, int argc, char** argv )
    {
        ImplicitOptions options;
        options.output = default_output;
        std::string input, dimension, cells, cell_size, margin;
        app.add_option( "points", input, "value points (CSV)" )
            ->type_name( "FILE" );
        app.add_option( "-o,--output", options.output,
               concatenate( "output file (default ", default_output, ")" ) )
            ->type_name( "FILE" );
        app.add_option( "-d,--dimension", dimension,
               "dimension of the points, 2 or 3 (default 3)" )
            ->type_name( "2|3" );
        app.add_option( "-n,--cells", cells,
               "cells along the longest side (default 64 in 3D, 256 in 2D)" )
            ->type_name( "N" );
        app.add_option(
               "-s,--cell-size", cell_size, "cell length, instead of --cells" )
            ->type_name( "H" );
        app.add_option( "-m,--margin", margin,
               "margin around the data, as a fraction of its longest side "
               "(default 0.05)" )
            ->type_name( "F" );
        app.add_flag(
            "-q,--quiet", options.quiet, "log warnings and errors only" );
        add_memory_check_option( app, options.skip_memory_check );
        app.add_flag( "--verbose", options.verbose,
            "also log the solver's details (multigrid levels, iterations)" );
        // Every option must already be registered here, including those the tool added to app
        // beforehand. A false return means a successful stop, such as --help.
        if ( !parse_command_line( app, argc, argv ) )
        {
            return std::nullopt;
        }
        if ( !input.empty() )
        {
            options.input = input;
        }
        if ( !dimension.empty() )
        {
            if ( dimension != "2" && dimension != "3" )
            {
                throw InputError { concatenate(
                    "option --dimension: expected 2 or 3, got '", dimension,
                    "'" ) };
            }
            // Any other text was rejected just above, so the 3 branch is reached only by "3".
            options.dimension = dimension == "2" ? 2 : 3;
        }
        if ( !cells.empty() )
        {
            const auto number
                = parse_option_number( "--cells", cells, 0, true );
            // 2.5 is rejected as not whole and 1000001 as too large, while 2 and 1000000 pass.
            if ( number < 2 || number != std::floor( number ) || number > 1e6 )
            {
                throw InputError { "option --cells: expected a whole number "
                                   "of cells from 2 to 1000000" };
            }
            options.cells = static_cast< index_t >( number );
        }
        if ( !cell_size.empty() )
        {
            options.cell_size
                = parse_option_number( "--cell-size", cell_size, 0, false );
        }
        if ( !margin.empty() )
        {
            options.margin = parse_option_number( "--margin", margin, 0, true );
        }
        // Checked after both are converted, so a malformed number in either option is reported
        // before the conflict.
        if ( options.cells && options.cell_size )
        {
            throw InputError { "give either --cells or --cell-size, not both" };
        }
        return options;
    }

    Logger::Level implicit_log_level( const ImplicitOptions& options )
    {
        // --quiet wins over --verbose when both are given.
        if ( options.quiet )
        {
            return Logger::Level::warn;
        }
        return options.verbose ? Logger::Level::debug : Logger::Level::info;
    }
} // namespace quarn::apps
