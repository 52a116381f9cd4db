#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <corvane/geometry/point.hpp>

#include "command_line.hpp"

namespace quarn::apps
{
    template < index_t dimension >
    struct ValuePoint
    {
        Point< dimension > position;
        double value { 0. };
        double weight { 1. };
    };

    // Reads "x, y[, z], value[, weight]" lines. Blank lines and lines starting
    // with '#' are skipped. A first line that is not numeric is a header:
    // when it names columns x, y, z, value, weight they are read by name, in
    // any order; otherwise it is skipped. Every other line must hold
    // dimension + 1 or dimension + 2 finite numbers (with a naming header,
    // as many as it names); the weight defaults to 1. Throws InputError
    // otherwise, and when the file holds no point.
    template < index_t dimension >
    [[nodiscard]] std::vector< ValuePoint< dimension > > read_value_points_csv(
        const std::filesystem::path& path );

    // The same, from text already read; `source` names it in messages.
    template < index_t dimension >
    [[nodiscard]] std::vector< ValuePoint< dimension > > parse_value_points_csv(
        const std::string& text, const std::string& source );
} // namespace quarn::apps
