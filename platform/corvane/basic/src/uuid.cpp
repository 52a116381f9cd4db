/*
 * Holds random version-4 identifiers as two 64-bit halves, parsed from and printed as the
 * 36-character dashed hexadecimal form. Random bits come from a per-thread engine seeded from
 * std::random_device.
 */
#include <corvane/basic/uuid.hpp>

#include <random>

#include <absl/strings/str_format.h>

#include <corvane/basic/corvane_exception.hpp>

namespace
{
    std::mt19937_64& generator()
    {
        // One engine per thread: no lock, and every thread is seeded apart.
        thread_local std::mt19937_64 engine { []
            {
                std::random_device device;
                // Four device draws, mixed by seed_seq, seed the whole engine state.
                std::seed_seq seed { device(), device(), device(), device() };
                return std::mt19937_64 { seed };
            }() };
        return engine;
    }

    int hex_digit( char character )
    {
        if ( character >= '0' && character <= '9' )
        {
            return character - '0';
        }
        if ( character >= 'a' && character <= 'f' )
        {
            return character - 'a' + 10;
        }
        if ( character >= 'A' && character <= 'F' )
        {
            return character - 'A' + 10;
        }
        // -1 marks a character that is not a hexadecimal digit, and the parser rejects it.
        return -1;
    }
} // namespace

namespace quarn
{
    uuid::uuid()
        : high_ { generator()() }
        , low_ { generator()() }
    {
        // Version 4, variant 1.
        high_ = ( high_ & 0xFFFFFFFFFFFF0FFFULL ) | 0x0000000000004000ULL;
        // The masks clear the version and variant fields and the ORs set them, so every other bit
        // stays random.
        low_ = ( low_ & 0x3FFFFFFFFFFFFFFFULL ) | 0x8000000000000000ULL;
    }

    uuid::uuid( std::string_view text )
    {
        constexpr std::size_t TEXT_LENGTH = 36;
        const auto is_dash_position = []( std::size_t position ) {
            return position == 8 || position == 13 || position == 18
                || position == 23;
        };
        // Only the exact 36-character form is accepted, with nothing around it.
        if ( text.size() != TEXT_LENGTH )
        {
            throw CorvaneException { "[uuid] Malformed identifier: \"", text,
                "\"" };
        }
        int nb_digits { 0 };
        for ( std::size_t position = 0; position < TEXT_LENGTH; ++position )
        {
            if ( is_dash_position( position ) )
            {
                if ( text[position] != '-' )
                {
                    throw CorvaneException { "[uuid] Malformed identifier: \"",
                        text, "\"" };
                }
                continue;
            }
            const auto digit = hex_digit( text[position] );
            if ( digit < 0 )
            {
                throw CorvaneException { "[uuid] Malformed identifier: \"",
                    text, "\"" };
            }
            // The 32 digits fill the halves in order, 16 digits of 4 bits each. high_ gets the
            // first three groups (8 + 4 + 4 digits) and low_ the last two (4 + 12). Sixteen shifts
            // push out whatever a half held before.
            auto& half = nb_digits < 16 ? high_ : low_;
            half = ( half << 4 ) | static_cast< std::uint64_t >( digit );
            ++nb_digits;
        }
    }

    std::string uuid::string() const
    {
        // Digits are printed lowercase and zero-padded, so uppercase input comes back lowercase.
        // The groups split the halves the same way the parser filled them.
        return absl::StrFormat( "%08x-%04x-%04x-%04x-%012x", high_ >> 32,
            ( high_ >> 16 ) & 0xFFFF, high_ & 0xFFFF, low_ >> 48,
            low_ & 0xFFFFFFFFFFFFULL );
    }

    std::size_t uuid::hash() const
    {
        return static_cast< std::size_t >( high_
            ^ ( low_ + 0x9E3779B97F4A7C15ULL + ( high_ << 6 )
                + ( high_ >> 2 ) ) );
    }
} // namespace quarn
