#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include <absl/strings/str_cat.h>

namespace quarn
{
    namespace detail
    {
        // Debian's Abseil has its own string_view, distinct from the standard
        // one that our interfaces use: hand it over explicitly.
        template < typename T >
        decltype( auto ) as_alpha_num( const T& piece )
        {
            if constexpr ( std::is_same_v< T, std::string_view > )
            {
                return absl::string_view { piece.data(), piece.size() };
            }
            else
            {
                return ( piece );
            }
        }
    } // namespace detail

    // Text of the pieces one after the other; numbers in decimal.
    template < typename... Args >
    [[nodiscard]] std::string concatenate( const Args&... pieces )
    {
        return absl::StrCat( detail::as_alpha_num( pieces )... );
    }
} // namespace quarn
