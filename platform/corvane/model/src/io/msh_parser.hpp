#pragma once

#include <string_view>

#include "msh_content.hpp"

namespace quarn::detail
{
    // Reads the sections of a MSH 4.1 file (ASCII or little-endian binary)
    // that describe a model: $MeshFormat, $PhysicalNames, $Entities, $Nodes
    // and $Elements; other sections are skipped. Throws CorvaneException
    // naming the file and what is wrong for any malformed or unsupported
    // input.
    [[nodiscard]] MshContent parse_msh(
        std::string_view filename, std::string_view bytes );
} // namespace quarn::detail
