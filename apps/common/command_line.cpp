/*
 * Shared command-line plumbing for the tools. parse_command_line turns a CLI11 parse outcome into
 * one of three things: a help printout, a one-line InputError, or success. parse_option_number
 * checks the text of a numeric option, and write_output turns library write failures into
 * InputError. run_tool is the outer frame: any InputError or other std::exception that escapes a
 * tool's body becomes one line on stderr and a failing exit code.
 */
#include "command_line.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <corvane/basic/concatenate.hpp>
#include <corvane/basic/corvane_exception.hpp>

namespace quarn::apps
{
    bool parse_command_line( CLI::App& app, int argc, char** argv )
    {
        try
        {
            app.parse( argc, argv );
            return true;
        }
        catch ( const CLI::CallForHelp& )
        {
            // Help goes to standard output, and false tells the caller to stop with success rather
            // than an error.
            std::fputs( app.help().c_str(), stdout );
            return false;
        }
        catch ( const CLI::ExtrasError& )
        {
            const auto extras = app.remaining();
            const auto first = extras.empty() ? std::string {} : extras.front();
            // The first leftover word picks the message. "--foo" reads as an unknown option, while
            // "b.msh" or a lone "-" reads as a second input file. With no leftovers, first is
            // empty and the second message is used.
            if ( first.starts_with( "-" ) && first.size() > 1 )
            {
                throw InputError { concatenate(
                    "unknown option ", first, " (see --help)" ) };
            }
            throw InputError { concatenate( "unexpected argument '", first,
                "': only one input file can be given" ) };
        }
        catch ( const CLI::ParseError& error )
        {
            // This handler comes after the two above because in CLI11 both of them derive from
            // ParseError. Placed first, it would catch help requests as errors.
            throw InputError { concatenate( error.what(), " (see --help)" ) };
        }
    }

    void write_output( absl::FunctionRef< void() > write )
    {
        try
        {
            write();
        }
        catch ( const CorvaneException& error )
        {
            throw InputError { error.what() };
        }
    }

    int run_tool( std::string_view tool, absl::FunctionRef< int() > body )
    {
        // A std::string copy gives the null-terminated text that %s needs, which a string_view
        // need not have.
        const std::string name { tool };
        try
        {
            return body();
        }
        catch ( const InputError& error )
        {
            // InputError is caught before std::exception, which it also is, so usage faults get
            // the plain message without the "unexpected failure" wording.
            std::fprintf( stderr, "%s: %s\n", name.c_str(), error.what() );
        }
        catch ( const std::exception& error )
        {
            std::fprintf( stderr, "%s: unexpected failure: %s\n", name.c_str(),
                error.what() );
        }
        return EXIT_FAILURE;
    }

    double parse_option_number( const std::string& option,
        const std::string& text, double minimum, bool inclusive )
    {
        char* end { nullptr };
        // strtod leaves end at the start of the text when no number was read, and short of the end
        // when text follows the number, as in "5x".
        const double value = std::strtod( text.c_str(), &end );
        const auto in_range = inclusive ? value >= minimum : value > minimum;
        // Example with minimum 0, not inclusive: "0" fails the range, "0.5" passes, and "inf" and
        // "nan" fail isfinite. With minimum -1 and inclusive, "-1" passes.
        if ( end == text.c_str() || *end != '\0' || !std::isfinite( value )
            || !in_range )
        {
            throw InputError { concatenate( "option ", option, ": expected ",
                inclusive ? "a number of at least " : "a number above ",
                minimum, ", got '", text, "'" ) };
        }
        return value;
    }
} // namespace quarn::apps
