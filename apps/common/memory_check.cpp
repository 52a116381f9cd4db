/*
 * Estimates how much memory the process can still take, and refuses a run whose estimated peak
 * would exceed it. Three Linux sources are read: MemAvailable from /proc/meminfo, the control
 * group's limit less its usage, and the RLIMIT_AS soft limit less VmSize from /proc/self/status.
 * available_memory_bytes keeps the smallest of the sources that could be read. check_memory
 * compares a caller's estimate with that figure and throws InputError with the text of
 * memory_refusal, unless the user gave the flag that add_memory_check_option registers.
 */
#include "memory_check.hpp"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <absl/strings/numbers.h>
#include <absl/strings/str_cat.h>
#include <absl/strings/str_format.h>
#include <absl/strings/strip.h>

#include "command_line.hpp"

namespace
{
    constexpr std::string_view SKIP_OPTION = "--no-memory-check";
    constexpr double GIB = 1024. * 1024. * 1024.;

    // The value of "<key> <number> kB" in a /proc status file, in bytes.
    std::optional< std::uint64_t > proc_kilobytes(
        const char* path, absl::string_view key )
    {
        std::ifstream file { path };
        std::string line;
        while ( std::getline( file, line ) )
        {
            absl::string_view rest { line };
            // Only lines starting with key are parsed, after trimming and dropping a "kB" suffix.
            // A line that does not parse is passed over and the scan goes on. Example:
            // "MemAvailable:   8000000 kB" gives 8000000 × 1024 = 8192000000 bytes.
            if ( !absl::ConsumePrefix( &rest, key ) )
            {
                continue;
            }
            rest = absl::StripAsciiWhitespace( rest );
            absl::ConsumeSuffix( &rest, "kB" );
            std::uint64_t kilobytes { 0 };
            if ( absl::SimpleAtoi(
                     absl::StripAsciiWhitespace( rest ), &kilobytes ) )
            {
                return kilobytes * 1024;
            }
        }
        // A file with no matching line, or an unreadable file, gives nothing.
        return std::nullopt;
    }

    // A number alone in a file ("max" and unreadable files give nothing).
    std::optional< std::uint64_t > file_number( const std::string& path )
    {
        std::ifstream file { path };
        std::string text;
        std::uint64_t number { 0 };
        // Only the first line is read. A file reading "max" fails SimpleAtoi and so gives nothing,
        // as does a missing file.
        if ( std::getline( file, text )
            && absl::SimpleAtoi( absl::StripAsciiWhitespace( text ), &number ) )
        {
            return number;
        }
        return std::nullopt;
    }

    // Limit less usage of the process's control group: version 2, or the
    // memory controller of version 1, whose folder a container may show as
    // the root.
    std::optional< std::uint64_t > control_group_room()
    {
        std::ifstream membership { "/proc/self/cgroup" };
        std::string line;
        while ( std::getline( membership, line ) )
        {
            absl::string_view group { line };
            std::vector< std::string > folders;
            const char* limit_file { "/memory.max" };
            const char* usage_file { "/memory.current" };
            // Version 2 lists a line "0::<path>", whose files live under /sys/fs/cgroup<path>.
            if ( absl::ConsumePrefix( &group, "0::" ) )
            {
                folders = { absl::StrCat( "/sys/fs/cgroup", group ) };
            }
            else if ( const auto colon = group.find( ":memory:" );
                      colon != absl::string_view::npos )
            {
                // This skips the 8 characters of ":memory:" and keeps the group's path. The root
                // memory folder is listed second, to be tried when the group's own folder gives no
                // numbers.
                group.remove_prefix( colon + 8 );
                folders = { absl::StrCat( "/sys/fs/cgroup/memory", group ),
                    "/sys/fs/cgroup/memory" };
                limit_file = "/memory.limit_in_bytes";
                usage_file = "/memory.usage_in_bytes";
            }
            // The first folder with both a readable limit and a readable usage decides the answer.
            // Otherwise the next line of /proc/self/cgroup is tried.
            for ( const auto& folder : folders )
            {
                const auto limit = file_number( folder + limit_file );
                const auto usage = file_number( folder + usage_file );
                if ( limit && usage )
                {
                    // Usage at or above the limit gives 0 rather than an unsigned wrap-around.
                    return *limit > *usage ? *limit - *usage : 0;
                }
            }
        }
        return std::nullopt;
    }

    std::optional< std::uint64_t > address_space_room()
    {
        rlimit limit {};
        // A failing getrlimit, or no soft limit at all, gives nothing.
        if ( getrlimit( RLIMIT_AS, &limit ) != 0
            || limit.rlim_cur == RLIM_INFINITY )
        {
            return std::nullopt;
        }
        // VmSize is the virtual size, which RLIMIT_AS caps. A missing VmSize counts as 0 used, so
        // the whole limit counts as room.
        const auto used
            = proc_kilobytes( "/proc/self/status", "VmSize:" ).value_or( 0 );
        return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
    }
} // namespace

namespace quarn::apps
{
    std::optional< std::uint64_t > available_memory_bytes()
    {
        std::optional< std::uint64_t > available;
        for ( const auto room :
            { proc_kilobytes( "/proc/meminfo", "MemAvailable:" ),
                control_group_room(), address_space_room() } )
        {
            if ( room )
            {
                // value_or(*room) seeds the minimum with the first source found, and later sources
                // can only lower it. Example: 16 GiB available, 4 GiB of cgroup room and no
                // address limit give 4 GiB.
                available = std::min( available.value_or( *room ), *room );
            }
        }
        return available;
    }

    void add_memory_check_option( CLI::App& app, bool& skip )
    {
        app.add_flag( std::string { SKIP_OPTION }, skip,
            "run even when the estimated peak memory exceeds the memory "
            "available" );
    }

    std::string memory_refusal(
        double estimated_bytes, double available_bytes, std::string_view hint )
    {
        // Both figures are shown in GiB with one decimal: 12884901888 bytes reads as "12.0 GiB".
        return absl::StrFormat(
            "this run needs about %.1f GiB of memory (estimated peak), more "
            "than the %.1f GiB available; %s, or give %s to run anyway",
            estimated_bytes / GIB, available_bytes / GIB, std::string { hint },
            std::string { SKIP_OPTION } );
    }

    void check_memory(
        double estimated_bytes, bool skip, std::string_view hint )
    {
        if ( skip )
        {
            return;
        }
        const auto available = available_memory_bytes();
        // An unknown amount never refuses. An estimate equal to the room passes, since only a
        // strictly larger one throws.
        if ( available
            && estimated_bytes > static_cast< double >( *available ) )
        {
            throw InputError { memory_refusal(
                estimated_bytes, static_cast< double >( *available ), hint ) };
        }
    }
} // namespace quarn::apps
