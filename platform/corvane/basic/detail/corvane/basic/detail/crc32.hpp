#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarn::detail
{
    // The CRC-32 of zip and PNG (reflected polynomial 0xEDB88320): the
    // checksum native files carry, so that a damaged file is refused.
    inline std::uint32_t crc32( const std::uint8_t* data, std::size_t size )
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
} // namespace quarn::detail
