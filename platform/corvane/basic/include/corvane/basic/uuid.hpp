#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quarn
{
    // A random 128-bit identifier (version 4 layout), shown in the usual
    // 8-4-4-4-12 hexadecimal form.
    class uuid
    {
    public:
        // A new random identifier.
        uuid();
        // Parses the text form; throws CorvaneException on malformed text.
        explicit uuid( std::string_view text );

        [[nodiscard]] std::string string() const;

        friend bool operator==( const uuid&, const uuid& ) = default;
        friend std::strong_ordering operator<=>( const uuid&, const uuid& )
            = default;

        template < typename H >
        friend H AbslHashValue( H hash, const uuid& id )
        {
            return H::combine( std::move( hash ), id.high_, id.low_ );
        }

        [[nodiscard]] std::size_t hash() const;

    private:
        std::uint64_t high_ { 0 };
        std::uint64_t low_ { 0 };
    };
} // namespace quarn

template <>
struct std::hash< quarn::uuid >
{
    std::size_t operator()( const quarn::uuid& id ) const
    {
        return id.hash();
    }
};
