#pragma once

#include <ostream>
#include <string_view>

#include <absl/functional/function_ref.h>

namespace quarn::detail
{
    // Runs `write` on a stream to a file beside `filename`, then renames it
    // into place, so that readers see a complete file or none. Any failure
    // removes the partial file and throws CorvaneException naming
    // `operation`.
    void write_file_atomically( std::string_view operation,
        std::string_view filename, bool binary,
        absl::FunctionRef< void( std::ostream& ) > write );
} // namespace quarn::detail
