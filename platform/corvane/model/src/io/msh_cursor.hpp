#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <corvane/basic/corvane_exception.hpp>

namespace quarn::detail
{
    // Reads the values of a MSH file held in memory. In ASCII mode every
    // value is a whitespace-separated token; in binary mode counts and
    // tags of type size_t take 8 bytes, int tags 4 and reals 8, little
    // endian. Section headers are text lines in both modes. Every read
    // past the end of the file or of a malformed value throws a
    // CorvaneException naming the file, where it happened and what is
    // wrong.
    class MshCursor
    {
    public:
        MshCursor( std::string_view filename, std::string_view bytes );

        void set_binary( bool binary )
        {
            binary_ = binary;
        }
        [[nodiscard]] bool is_binary() const
        {
            return binary_;
        }
        // The section being read, named by the truncation message.
        void set_section( std::string_view section )
        {
            section_ = section;
        }

        // Skips blank space; true when nothing else is left.
        [[nodiscard]] bool at_end();
        // The next line without its line break and surrounding blanks.
        std::string_view line();
        // Fails unless the next line is "$End<section>".
        void expect_end( std::string_view section );
        // Moves past the line "$End<section>"; fails when there is none.
        void skip_section( std::string_view section );

        // A size_t count or node/element tag.
        std::uint64_t size();
        // An int value: a dimension, an entity tag, an element type.
        std::int32_t integer();
        double real();
        // An ASCII double-quoted text on the current line.
        std::string quoted();

        // Fails unless `count` values of at least `ascii_bytes` (ASCII) or
        // exactly `binary_bytes` (binary) each can still follow, so that a
        // corrupt count never drives an allocation or a long loop.
        void require( std::uint64_t count, std::size_t ascii_bytes,
            std::size_t binary_bytes, std::string_view what );

        template < typename... Args >
        [[noreturn]] void fail( const Args&... what ) const
        {
            throw CorvaneException { "[load_brep_msh] File \"", filename_,
                "\", ", location(), ": ", what... };
        }
        [[noreturn]] void truncated() const;

    private:
        [[nodiscard]] std::string location() const;
        void skip_blanks();
        std::string_view token();
        template < typename T >
        T binary_value();

        std::string_view filename_;
        std::string_view bytes_;
        std::size_t position_ { 0 };
        bool binary_ { false };
        std::string section_ { "$MeshFormat" };
    };
} // namespace quarn::detail
