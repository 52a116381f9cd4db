#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <corvane/mesh/hybrid_solid.hpp>

namespace quarn
{
    inline constexpr std::string_view HYBRID_SOLID_FILE_EXTENSION = "cv_hso3d";

    // The native hybrid-solid file: points, polyhedra, adjacencies and the
    // vertex and polyhedron attributes of type double, int, index_t, bool,
    // Point<3> and Vector<3>, in a versioned little-endian layout closed by
    // a checksum. The file appears complete or not at all: it is written
    // aside, then renamed. Returns the files written. Throws
    // CorvaneException when the file cannot be written.
    std::vector< std::string > save_hybrid_solid(
        const HybridSolid< 3 >& solid, std::string_view filename );

    // Reads a file written by save_hybrid_solid. A missing, truncated,
    // corrupt or foreign file raises a CorvaneException saying what is
    // wrong; nothing is trusted before the checksum has been verified.
    [[nodiscard]] std::unique_ptr< HybridSolid< 3 > > load_hybrid_solid(
        std::string_view filename );
} // namespace quarn
