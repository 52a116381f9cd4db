#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <pybind11/pybind11.h>

#include <corvane/basic/common.hpp>
#include <corvane/basic/concatenate.hpp>
#include <corvane/python/fixed_size_array_caster.hpp>

namespace quarn::detail
{
    // Python class name of a class template bound per dimension:
    // "Point" and 2 give "Point2D".
    template < index_t dimension >
    [[nodiscard]] std::string python_class_name( std::string_view name )
    {
        return quarn::concatenate( name, dimension, "D" );
    }

    // The libraries do not check indices, and a bad one read from Python
    // would read outside memory: every index is checked at the boundary and
    // reported as IndexError. `operation` names the Python method
    // ("DataPointsManager2D.remove_data_point"), `elements` what the index
    // counts ("value points").
    inline void check_index( index_t index, index_t count,
        std::string_view operation, std::string_view elements )
    {
        if ( index >= count )
        {
            throw pybind11::index_error { quarn::concatenate( "[", operation,
                "] Index ", index, " is out of range: there are ", count, " ",
                elements, "." ) };
        }
    }
    // pybind11 hands an instance made by `Class.__new__(Class)`, whose
    // __init__ never ran, raw uninitialised storage the first time it is
    // passed to a bound function, which would then work on garbage. Every
    // class of `module` refuses such instances with TypeError instead; called
    // once all classes of the module are bound.
    inline void refuse_instances_without_init( pybind11::module_& module )
    {
        for ( const auto& item : pybind11::dict { module.attr( "__dict__" ) } )
        {
            if ( !PyType_Check( item.second.ptr() ) )
            {
                continue;
            }
            auto* info = pybind11::detail::get_type_info(
                reinterpret_cast< PyTypeObject* >( item.second.ptr() ) );
            if ( info == nullptr )
            {
                continue;
            }
            info->operator_new = []( std::size_t ) -> void*
            {
                throw pybind11::type_error {
                    "An object made by __new__ without __init__ cannot be "
                    "used: construct it by calling its class."
                };
            };
        }
    }
} // namespace quarn::detail
