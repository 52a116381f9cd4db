#include <corvane/basic/detail/write_file_atomically.hpp>

#include <filesystem>
#include <fstream>

#include <corvane/basic/corvane_exception.hpp>

namespace quarn::detail
{
    void write_file_atomically( std::string_view operation,
        std::string_view filename, bool binary,
        absl::FunctionRef< void( std::ostream& ) > write )
    {
        const std::filesystem::path path { filename };
        auto partial = path;
        partial += ".partial";
        try
        {
            std::ofstream file { partial,
                binary ? std::ios::out | std::ios::binary : std::ios::out };
            if ( !file )
            {
                throw CorvaneException { "[", operation, "] Cannot open \"",
                    partial.string(), "\" for writing." };
            }
            write( file );
            file.close();
            if ( !file )
            {
                throw CorvaneException { "[", operation, "] Writing \"",
                    partial.string(), "\" failed." };
            }
        }
        catch ( ... )
        {
            std::error_code ignored;
            std::filesystem::remove( partial, ignored );
            throw;
        }
        std::error_code error;
        std::filesystem::rename( partial, path, error );
        if ( error )
        {
            std::filesystem::remove( partial, error );
            throw CorvaneException { "[", operation,
                "] Cannot move the file to \"", path.string(), "\"." };
        }
    }
} // namespace quarn::detail
