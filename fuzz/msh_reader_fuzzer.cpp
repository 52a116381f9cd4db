// Feeds arbitrary bytes to the MSH 4.1 reader, ASCII and binary alike (the
// corpus holds both).
#include <corvane/model/io/load_brep_msh.hpp>

#include "fuzz_input_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(
    const std::uint8_t* data, std::size_t size )
{
    static quarn::fuzz::FuzzInputFile file;
    const auto& path = file.write( data, size );
    quarn::fuzz::expect_clean_outcome(
        [&path] { static_cast< void >( quarn::load_brep_msh( path ) ); } );
    return 0;
}
