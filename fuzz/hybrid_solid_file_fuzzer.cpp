// Feeds arbitrary bytes to the native hybrid-solid reader. Its checksum
// rejects almost every mutation, so the harness also tries each input with
// its last four bytes replaced by the right checksum, which lets the fuzzer
// reach the body of the reader.
#include <array>
#include <vector>

#include <corvane/mesh/io/hybrid_solid_file.hpp>

#include "fuzz_input_file.hpp"

namespace
{
    std::uint32_t crc32( const std::uint8_t* data, std::size_t size )
    {
        static const auto table = []
        {
            std::array< std::uint32_t, 256 > result {};
            for ( std::uint32_t n = 0; n < 256; ++n )
            {
                auto c = n;
                for ( int k = 0; k < 8; ++k )
                {
                    c = ( c & 1 ) ? 0xEDB88320u ^ ( c >> 1 ) : c >> 1;
                }
                result[n] = c;
            }
            return result;
        }();
        std::uint32_t crc { 0xFFFFFFFFu };
        for ( std::size_t i = 0; i < size; ++i )
        {
            crc = table[( crc ^ data[i] ) & 0xFFu] ^ ( crc >> 8 );
        }
        return crc ^ 0xFFFFFFFFu;
    }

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
        const auto crc = crc32( sealed.data(), size - 4 );
        for ( std::size_t i = 0; i < 4; ++i )
        {
            sealed[size - 4 + i]
                = static_cast< std::uint8_t >( crc >> ( 8 * i ) );
        }
        load( file, sealed.data(), size );
    }
    return 0;
}
