/*
 * Streams the content into a uniquely named sibling file and renames it over the target only after
 * the stream closes without error. Any failure removes the partial file and surfaces as a
 * CorvaneException or as the writer's own exception.
 */
#include <corvane/basic/detail/write_file_atomically.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <corvane/basic/corvane_exception.hpp>

namespace quarn::detail
{
    void write_file_atomically( std::string_view operation,
        std::string_view filename, bool binary,
        absl::FunctionRef< void( std::ostream& ) > write )
    {
        const std::filesystem::path path { filename };
        // A name of its own per write: two writers of one file (two runs
        // in one folder) must not rename each other's partial file away.
        static std::atomic< unsigned > writes { 0 };
        auto partial = path;
        // The process id separates runs and the counter separates writes within one process,
        // giving names such as "mesh.vtk.partial-4127-3".
        partial += ".partial-" + std::to_string( ::getpid() ) + "-"
                   + std::to_string( writes++ );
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
            // Checked after close so that a failure while flushing the last buffered bytes is
            // caught too.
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
        // Because it sits in the same folder, the partial file is on the target's filesystem,
        // where rename replaces an existing target in one step.
        std::filesystem::rename( partial, path, error );
        if ( error )
        {
            std::filesystem::remove( partial, error );
            throw CorvaneException { "[", operation,
                "] Cannot move the file to \"", path.string(), "\"." };
        }
    }
} // namespace quarn::detail
