#pragma once

#include <array>
#include <cstddef>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <corvane/basic/common.hpp>

// Cell and vertex indices, cell counts and cell lengths are fixed-size arrays.
// Their conversion stays pybind11's own (a sequence of exactly that many
// elements, anything else is a TypeError); only the name shown in signatures
// changes, to the annotated form that type checkers read. Every binding file
// must see these specialisations before it converts such an array.
namespace pybind11::detail
{
    template < typename Value, std::size_t size >
    struct fixed_size_array_caster
        : array_caster< std::array< Value, size >, Value, false, size >
    {
        static constexpr auto name = const_name( "Annotated[list[" )
            + make_caster< Value >::name + const_name( "], FixedSize(" )
            + const_name< size >() + const_name( ")]" );
    };

    template <>
    struct type_caster< std::array< quarn::index_t, 2 > >
        : fixed_size_array_caster< quarn::index_t, 2 >
    {
    };

    template <>
    struct type_caster< std::array< quarn::index_t, 3 > >
        : fixed_size_array_caster< quarn::index_t, 3 >
    {
    };

    template <>
    struct type_caster< std::array< double, 2 > >
        : fixed_size_array_caster< double, 2 >
    {
    };

    template <>
    struct type_caster< std::array< double, 3 > >
        : fixed_size_array_caster< double, 3 >
    {
    };
} // namespace pybind11::detail
