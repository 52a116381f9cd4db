// Feeds arbitrary bytes to the native hybrid-solid reader. Its checksum
// rejects almost every mutation, so the harness also tries each input with
// its last four bytes replaced by the right checksum, which lets the fuzzer
// reach the body of the reader.
#include <vector>

#include <corvane/basic/detail/crc32.hpp>
#include <corvane/mesh/io/hybrid_solid_file.hpp>

#include "fuzz_input_file.hpp"

namespace
{
    void load( quarn::fuzz::FuzzInputFile& file, const std::uint8_t* data,
        std::size_t size )
    {
        const auto& path = file.write( data, size );
        quarn::fuzz::expect_clean_outcome( [&path]
            { static_cast< void >( quarn::load_hybrid_solid( path ) ); } );
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(
    const std::uint8_t* data, std::size_t size )
{
    static quarn::fuzz::FuzzInputFile file;
    load( file, data, size );
    if ( size >= 4 )
    {
        std::vector< std::uint8_t > sealed( data, data + size );
        const auto crc = quarn::detail::crc32( sealed.data(), size - 4 );
        for ( std::size_t i = 0; i < 4; ++i )
        {
            sealed[size - 4 + i]
                = static_cast< std::uint8_t >( crc >> ( 8 * i ) );
        }
        load( file, sealed.data(), size );
    }
    return 0;
}
