#pragma once

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

namespace quarn::test
{
    // The committed inputs of a reader's fuzz harness: its seed corpus and
    // every input that once crashed, hung or exhausted the reader, in a
    // fixed order. QUARN_FUZZ_DIR is the fuzz/ folder of the sources.
    inline std::vector< std::filesystem::path > fuzz_inputs(
        std::string_view reader )
    {
        std::vector< std::filesystem::path > files;
        for ( const auto* folder : { "corpus", "crashes" } )
        {
            const auto directory
                = std::filesystem::path { QUARN_FUZZ_DIR } / folder / reader;
            if ( !std::filesystem::is_directory( directory ) )
            {
                continue;
            }
            for ( const auto& entry :
                std::filesystem::directory_iterator { directory } )
            {
                if ( entry.is_regular_file() )
                {
                    files.push_back( entry.path() );
                }
            }
        }
        std::sort( files.begin(), files.end() );
        return files;
    }
} // namespace quarn::test
