/*
 * Exposes 2D and 3D points and vectors to Python through pybind11, with each Vector class bound as
 * a subclass of the Point class of the same dimension. Index checks happen in the bindings before
 * any call into Point: `value` and `set_value` go through check_index, while `__getitem__` goes
 * through sequence_axis, which also accepts negative indices. Each operation name is the class
 * name joined with the method name, built once at binding time and captured by the lambdas, so
 * error messages name the Python method. `bind_point` registers both Point classes before the
 * Vector classes, because a pybind11 class with a base needs that base registered first.
 */
#include <array>
#include <string>
#include <string_view>

#include <absl/strings/str_join.h>

#include <pybind11/operators.h>
#include <pybind11/pybind11.h>

#include <corvane/basic/concatenate.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/python/python_binding.hpp>

#include "bindings.hpp"

namespace py = pybind11;

namespace
{
    using quarn::index_t;
    using quarn::local_index_t;
    using quarn::Point;
    using quarn::Vector;

    // Sequence indexing as Python knows it: -D counts from the end.
    template < index_t dimension >
    local_index_t sequence_axis( long axis, std::string_view operation )
    {
        // For dimension 3, axis -1 gives 2 and -3 gives 0, while -4 gives -1 and is refused below.
        const auto from_start = axis < 0 ? axis + dimension : axis;
        // Both bounds are tested in long, the type of the Python index, so a negative result is
        // caught rather than compared as a huge unsigned value.
        if ( from_start < 0 || from_start >= long { dimension } )
        {
            // IndexError also ends Python's fallback iteration, which calls __getitem__ with 0, 1,
            // 2 and so on, so list(point) stops after the last component.
            throw py::index_error { quarn::concatenate( "[", operation,
                "] Index ", axis, " is out of range: there are ", dimension,
                " components." ) };
        }
        // The range check above makes this narrowing cast lossless.
        return static_cast< local_index_t >( from_start );
    }

    // With name "P" and components 1 and 2.5, this gives "P([1, 2.5])".
    template < index_t dimension >
    std::string repr( std::string_view name, const Point< dimension >& point )
    {
        return quarn::concatenate(
            name, "([", absl::StrJoin( point.values(), ", " ), "])" );
    }

    // Registers one Point class with constructors, checked component access, sequence access,
    // string forms, comparisons and arithmetic.
    template < index_t dimension >
    void bind_point_class( py::module_& module )
    {
        using PointD = Point< dimension >;
        const auto name
            = quarn::detail::python_class_name< dimension >( "Point" );
        // These names are built once here and copied into the lambdas, not rebuilt on each call.
        const auto value_operation = quarn::concatenate( name, ".value" );
        const auto set_value_operation
            = quarn::concatenate( name, ".set_value" );
        const auto item_operation = quarn::concatenate( name, ".__getitem__" );
        py::class_< PointD >( module, name.c_str() )
            .def( py::init<>() )
            .def( py::init< const std::array< double, dimension >& >() )
            .def( "value",
                [value_operation]( const PointD& point, local_index_t axis )
                {
                    // Refused here so that an out-of-range axis raises a Python error before
                    // Point::value is reached.
                    quarn::detail::check_index(
                        axis, dimension, value_operation, "components" );
                    return point.value( axis );
                } )
            .def( "set_value",
                [set_value_operation](
                    PointD& point, local_index_t axis, double value )
                {
                    // The same check guards the write, so a bad axis changes nothing.
                    quarn::detail::check_index(
                        axis, dimension, set_value_operation, "components" );
                    point.set_value( axis, value );
                } )
            .def( "values", &PointD::values )
            .def( "string", &PointD::string )
            .def( "inexact_equal", &PointD::inexact_equal )
            .def( "__len__", []( const PointD& ) { return dimension; } )
            .def( "__getitem__",
                [item_operation]( const PointD& point, long axis ) {
                    // Unlike `value`, this accepts Python's negative indices.
                    return point.value(
                        sequence_axis< dimension >( axis, item_operation ) );
                } )
            .def( "__str__", &PointD::string )
            .def( "__repr__",
                [name]( const PointD& point ) { return repr( name, point ); } )
            .def( py::self == py::self )
            .def( py::self != py::self )
            .def( py::self + py::self )
            .def( py::self - py::self )
            .def( -py::self )
            .def( py::self * double() )
            .def( double() * py::self )
            .def( py::self / double() );
    }

    // Vector arithmetic keeps the Vector type; mixed with a Point it gives a
    // Point, as in C++. Python hides the base class's operator overloads once
    // the derived class defines its own, hence the Point forms are repeated.
    template < index_t dimension >
    void bind_vector_class( py::module_& module )
    {
        using PointD = Point< dimension >;
        using VectorD = Vector< dimension >;
        const auto name
            = quarn::detail::python_class_name< dimension >( "Vector" );
        // With PointD as base, a Vector is accepted wherever a Point is expected and inherits
        // value, values, __len__, __getitem__ and the other Point methods.
        py::class_< VectorD, PointD > vector { module, name.c_str() };
        vector.def( py::init<>() )
            .def( py::init< const std::array< double, dimension >& >() )
            .def( py::init< const PointD&, const PointD& >() )
            .def( "length", &VectorD::length )
            .def( "length2", &VectorD::length2 )
            .def( "normalize", &VectorD::normalize )
            .def( "dot", &VectorD::dot )
            .def( "__repr__",
                [name]( const VectorD& value ) { return repr( name, value ); } )
            .def( py::self + py::self )
            .def(
                "__add__",
                []( const VectorD& left, const PointD& right )
                { return PointD { left } + right; },
                py::is_operator() )
            .def( py::self - py::self )
            .def(
                "__sub__",
                []( const VectorD& left, const PointD& right )
                { return PointD { left } - right; },
                py::is_operator() )
            .def( -py::self )
            .def( py::self * double() )
            .def( double() * py::self )
            .def( py::self / double() );
        // `if constexpr` keeps &VectorD::cross from being named at all for 2D vectors.
        if constexpr ( dimension == 3 )
        {
            vector.def( "cross", &VectorD::cross );
        }
    }
} // namespace

namespace quarn::detail
{
    // Points first: each Vector class names its Point class as base, which must already be
    // registered.
    void bind_point( py::module_& module )
    {
        bind_point_class< 2 >( module );
        bind_point_class< 3 >( module );
        bind_vector_class< 2 >( module );
        bind_vector_class< 3 >( module );
    }
} // namespace quarn::detail
