#pragma once

#include <optional>
#include <string>

#include <corvane/basic/common.hpp>
#include <corvane/basic/logger.hpp>

#include "command_line.hpp"

namespace quarn::apps
{
    // The options of the implicit-function tools: the input, the output and
    // the grid over the data.
    struct ImplicitOptions
    {
        std::optional< std::string > input;
        std::string output;
        index_t dimension { 3 };
        std::optional< index_t > cells;
        std::optional< double > cell_size;
        double margin { 0.05 };
        bool quiet { false };
        // Run even when the estimated peak memory exceeds what is available.
        bool skip_memory_check { false };
        // Also the solver's details: multigrid levels, iterations.
        bool verbose { false };
    };

    // The log level the options ask for.
    [[nodiscard]] Logger::Level implicit_log_level(
        const ImplicitOptions& options );

    // Adds them to `app` (whose description and footer the tool sets) and
    // parses the command line. Returns nothing when the program should stop
    // successfully (--help); throws InputError on bad usage.
    [[nodiscard]] std::optional< ImplicitOptions > parse_implicit_options(
        CLI::App& app, const std::string& default_output, int argc,
        char** argv );
} // namespace quarn::apps
