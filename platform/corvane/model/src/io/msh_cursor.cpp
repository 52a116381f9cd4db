/*
 * Reads an in-memory MSH file through a single position that advances as lines, tokens, quoted
 * names or fixed-width little-endian values are consumed. Text reads skip leading blanks first and
 * call truncated() when nothing remains. Numeric reads branch on the binary flag: in ASCII they
 * parse one token with from_chars, and in binary they assemble bytes. Errors go through fail(),
 * which adds a location taken from the current position. require() lets callers check a declared
 * count against the remaining bytes before looping or allocating.
 */
#include "msh_cursor.hpp"

#include <algorithm>
#include <bit>
#include <charconv>

namespace quarn::detail
{
    namespace
    {
        bool is_blank( char c )
        {
            // Only these four characters separate values; other control characters such as form
            // feed end up inside a token.
            return c == ' ' || c == '\t' || c == '\r' || c == '\n';
        }

        // Enough of a bad token to recognise it in a message.
        std::string_view excerpt( std::string_view text )
        {
            // substr clamps, so shorter text comes back whole, and a long run of binary bytes
            // taken as a token cannot flood the message.
            return text.substr( 0, 32 );
        }
    } // namespace

    MshCursor::MshCursor( std::string_view filename, std::string_view bytes )
        : filename_ { filename }
        , bytes_ { bytes }
    {
    }

    bool MshCursor::at_end()
    {
        // Consumes trailing blanks, so this query also moves the cursor.
        skip_blanks();
        return position_ == bytes_.size();
    }

    std::string_view MshCursor::line()
    {
        skip_blanks();
        if ( position_ == bytes_.size() )
        {
            truncated();
        }
        // find gives npos when the last line has no newline; min turns that into the file end.
        const auto end
            = std::min( bytes_.find( '\n', position_ ), bytes_.size() );
        auto text = bytes_.substr( position_, end - position_ );
        // Steps past the newline, clamped so a final unterminated line leaves the position at the
        // size and not one beyond it.
        position_ = std::min( end + 1, bytes_.size() );
        // Trims a CRLF '\r' and trailing spaces, so "$EndNodes\r" still matches in expect_end.
        while ( !text.empty() && is_blank( text.back() ) )
        {
            text.remove_suffix( 1 );
        }
        return text;
    }

    void MshCursor::expect_end( std::string_view section )
    {
        const auto text = line();
        // The length test runs first, so substr(4) is never called on a line shorter than four
        // characters, which would throw std::out_of_range.
        if ( text.size() != section.size() + 4 || !text.starts_with( "$End" )
            || text.substr( 4 ) != section )
        {
            fail( "expected \"$End", section, "\", found \"", excerpt( text ),
                "\" (wrong counts in $", section, "?)" );
        }
    }

    void MshCursor::skip_section( std::string_view section )
    {
        // Searches the raw bytes and not tokens, so it can step over binary section bodies.
        const auto end_tag = concatenate( "$End", section );
        auto found = position_;
        while ( true )
        {
            found = bytes_.find( end_tag, found );
            if ( found == std::string_view::npos )
            {
                fail( "section $", section, " is not closed by ", end_tag );
            }
            const auto after = found + end_tag.size();
            // A match counts only at a line start and before a blank or the file end; skipping
            // "Node" thus passes over "$EndNodes", where 's' follows the tag.
            const bool starts_line = found == 0 || bytes_[found - 1] == '\n';
            const bool ends_line
                = after == bytes_.size() || is_blank( bytes_[after] );
            if ( starts_line && ends_line )
            {
                // Stops just after the tag, before its line break, which the next read skips as a
                // blank.
                position_ = after;
                return;
            }
            // Each retry starts past the rejected match, so the search always moves forward and
            // ends.
            found = after;
        }
    }

    std::uint64_t MshCursor::size()
    {
        if ( binary_ )
        {
            return binary_value< std::uint64_t >();
        }
        const auto text = token();
        std::uint64_t value { 0 };
        // The end check rejects trailing junk such as "12abc"; from_chars on an unsigned type also
        // rejects a leading '-' and reports overflow as an error.
        const auto [end, error]
            = std::from_chars( text.data(), text.data() + text.size(), value );
        if ( error != std::errc {} || end != text.data() + text.size() )
        {
            fail( "expected a non-negative integer, found \"", excerpt( text ),
                "\"" );
        }
        return value;
    }

    std::int32_t MshCursor::integer()
    {
        if ( binary_ )
        {
            // Four unsigned bytes are converted to int32, so values above INT32_MAX come out
            // negative.
            return static_cast< std::int32_t >(
                binary_value< std::uint32_t >() );
        }
        const auto text = token();
        std::int32_t value { 0 };
        const auto [end, error]
            = std::from_chars( text.data(), text.data() + text.size(), value );
        if ( error != std::errc {} || end != text.data() + text.size() )
        {
            fail( "expected an integer, found \"", excerpt( text ), "\"" );
        }
        return value;
    }

    double MshCursor::real()
    {
        if ( binary_ )
        {
            // The 64 bits are reinterpreted as a double's bit pattern, not converted as a number.
            return std::bit_cast< double >( binary_value< std::uint64_t >() );
        }
        const auto text = token();
        double value { 0 };
        const auto [end, error]
            = std::from_chars( text.data(), text.data() + text.size(), value );
        if ( error != std::errc {} || end != text.data() + text.size() )
        {
            fail( "expected a real number, found \"", excerpt( text ), "\"" );
        }
        return value;
    }

    std::string MshCursor::quoted()
    {
        skip_blanks();
        if ( position_ == bytes_.size() )
        {
            truncated();
        }
        if ( bytes_[position_] != '"' )
        {
            fail( "expected a quoted name, found \"",
                excerpt( bytes_.substr( position_ ) ), "\"" );
        }
        const auto line_end
            = std::min( bytes_.find( '\n', position_ ), bytes_.size() );
        const auto close = bytes_.find( '"', position_ + 1 );
        // A closing quote found only past the line end counts as unclosed, so a name never spans
        // lines.
        if ( close == std::string_view::npos || close > line_end )
        {
            fail( "a quoted name is not closed on its line" );
        }
        // No escapes are handled: the name is the raw bytes between the quotes and may be empty.
        std::string name { bytes_.substr(
            position_ + 1, close - position_ - 1 ) };
        // Leaves the cursor after the closing quote; the rest of the line stays for the next
        // reads.
        position_ = close + 1;
        return name;
    }

    void MshCursor::require( std::uint64_t count, std::size_t ascii_bytes,
        std::size_t binary_bytes, std::string_view what )
    {
        const auto bytes = binary_ ? binary_bytes : ascii_bytes;
        // Dividing the remaining bytes avoids overflow in count × bytes. With 100 bytes left and
        // 16 per value, 100 / 16 = 6, so a count of 7 fails. A size of 0 disables the check.
        if ( bytes != 0 && count > ( bytes_.size() - position_ ) / bytes )
        {
            fail( "declares ", count, " ", what,
                ", more than the rest of the file can hold: the file is "
                "truncated or the count is corrupt" );
        }
    }

    void MshCursor::truncated() const
    {
        throw CorvaneException { "[load_brep_msh] File \"", filename_,
            "\" is truncated: it ends inside ", section_, "." };
    }

    std::string MshCursor::location() const
    {
        if ( binary_ )
        {
            return concatenate( "byte ", position_ );
        }
        // Counts newlines up to the position; this linear scan runs only when building an error.
        const auto line_number = 1
            + std::count( bytes_.begin(), bytes_.begin() + position_, '\n' );
        return concatenate( "line ", line_number );
    }

    void MshCursor::skip_blanks()
    {
        while ( position_ < bytes_.size() && is_blank( bytes_[position_] ) )
        {
            ++position_;
        }
    }

    std::string_view MshCursor::token()
    {
        skip_blanks();
        if ( position_ == bytes_.size() )
        {
            truncated();
        }
        const auto start = position_;
        while ( position_ < bytes_.size() && !is_blank( bytes_[position_] ) )
        {
            ++position_;
        }
        return bytes_.substr( start, position_ - start );
    }

    template < typename T >
    T MshCursor::binary_value()
    {
        // Cannot underflow, since the position never passes the size.
        if ( bytes_.size() - position_ < sizeof( T ) )
        {
            position_ = bytes_.size();
            truncated();
        }
        T value { 0 };
        for ( std::size_t i = 0; i < sizeof( T ); ++i )
        {
            // Byte i is shifted by 8·i, so the value is little endian on any host. Casting to
            // unsigned char first stops negative chars from sign-extending. Bytes 01 02 00 00 read
            // as uint32 give 0x0201 = 513.
            value |= static_cast< T >(
                         static_cast< unsigned char >( bytes_[position_ + i] ) )
                << ( 8 * i );
        }
        position_ += sizeof( T );
        return value;
    }
} // namespace quarn::detail
