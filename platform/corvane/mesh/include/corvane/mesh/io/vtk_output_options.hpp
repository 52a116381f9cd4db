#pragma once

#include <string>

namespace quarn
{
    // How the VTK writers store their data arrays.
    struct VtkOutputOptions
    {
        // Raw little-endian arrays appended after the XML, compressed with
        // zlib when the platform was built with it, instead of ASCII text:
        // several times smaller and faster to write and to read.
        bool binary { false };
        // The point attribute that viewers take as the active scalars (for
        // contouring, colouring); none when empty.
        std::string active_scalars;
    };
} // namespace quarn
