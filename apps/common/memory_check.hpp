#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace quarn::apps
{
    // What this process may still take, in bytes: the kernel's estimate of
    // the memory available without swapping, capped by the memory limit of
    // the process's control group and by its address-space limit (ulimit
    // -v), each less what is already used. Nothing when the machine tells
    // none of them.
    [[nodiscard]] std::optional< std::uint64_t > available_memory_bytes();

    // The option that lets a user run past the check below; `skip` is set
    // when it is given.
    void add_memory_check_option( CLI::App& app, bool& skip );

    // Before the heavy work of a tool: throws InputError when the estimated
    // peak exceeds the available memory, with both figures and the hint
    // (what to change: fewer cells, more machines), so that a run that
    // cannot fit stops at once instead of being killed after minutes of
    // swapping. Does nothing when `skip` or the available memory is unknown.
    void check_memory(
        double estimated_bytes, bool skip, std::string_view hint );

    // The message of a refusal, for tools that decide it elsewhere (on
    // another process) than where they report it.
    [[nodiscard]] std::string memory_refusal(
        double estimated_bytes, double available_bytes, std::string_view hint );
} // namespace quarn::apps
