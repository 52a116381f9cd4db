#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <absl/functional/function_ref.h>

#include <CLI/CLI.hpp>

namespace quarn::apps
{
    // Bad input or usage: the message names the file and, where there is
    // one, the line, or the option at fault.
    class InputError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // Parses the command line into the app's options. Returns false when the
    // program should stop successfully because the help was printed; throws
    // InputError with a one-line message on bad usage.
    [[nodiscard]] bool parse_command_line(
        CLI::App& app, int argc, char** argv );

    // A number that must be finite and above `minimum` (or at least it, when
    // `inclusive`); the message names the option.
    [[nodiscard]] double parse_option_number( const std::string& option,
        const std::string& text, double minimum, bool inclusive );

    // Writes a tool's output. A failure there (a folder that does not exist
    // or cannot be written) is the command line's or the machine's, not the
    // tool's: it becomes an InputError with the writer's message.
    void write_output( absl::FunctionRef< void() > write );

    // Runs a tool's body and returns its exit code; a failure becomes one
    // line on the error stream, "<tool>: <message>" for bad input, and a
    // failing exit code.
    [[nodiscard]] int run_tool(
        std::string_view tool, absl::FunctionRef< int() > body );
} // namespace quarn::apps
