/*
 * Loads a BRep from an msh file by reading the whole file as bytes, parsing them into intermediate
 * content, then assembling the BRep from that content.
 */
#include <corvane/model/io/load_brep_msh.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <corvane/basic/corvane_exception.hpp>

#include "msh_brep_assembly.hpp"
#include "msh_parser.hpp"

namespace quarn
{
    BRep load_brep_msh( std::string_view filename )
    {
        // Binary mode keeps the bytes exactly as stored, without newline translation.
        std::ifstream file { std::filesystem::path { filename },
            std::ios::binary };
        if ( !file )
        {
            throw CorvaneException { "[load_brep_msh] Cannot open \"", filename,
                "\"." };
        }
        // Every byte up to the end of the file is read into memory before parsing.
        const std::string bytes { std::istreambuf_iterator< char > { file },
            std::istreambuf_iterator< char > {} };
        if ( file.bad() )
        {
            throw CorvaneException { "[load_brep_msh] Reading \"", filename,
                "\" failed." };
        }
        return detail::build_brep_from_msh(
            detail::parse_msh( filename, bytes ) );
    }
} // namespace quarn
