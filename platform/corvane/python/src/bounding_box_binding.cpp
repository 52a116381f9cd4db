/*
 * Binds BoundingBox in 2 and 3 dimensions as the Python classes BoundingBox2D and BoundingBox3D.
 * Each is built by the default constructor and grows through add_point and add_box, and its repr
 * shows its corners only when it is not empty.
 */
#include <string>

#include <pybind11/pybind11.h>

#include <corvane/basic/concatenate.hpp>
#include <corvane/geometry/bounding_box.hpp>
#include <corvane/python/python_binding.hpp>

#include "bindings.hpp"

namespace py = pybind11;

namespace
{
    using quarn::BoundingBox;
    using quarn::index_t;
    using quarn::Point;

    template < index_t dimension >
    void bind_bounding_box_class( py::module_& module )
    {
        using Box = BoundingBox< dimension >;
        // The name is captured by value in the repr lambda, since this local is gone by the time
        // Python calls it.
        const auto name
            = quarn::detail::python_class_name< dimension >( "BoundingBox" );
        py::class_< Box >( module, name.c_str() )
            .def( py::init<>() )
            // Copies, so that a Python point never aliases the box's corner.
            .def( "min", []( const Box& box ) { return box.min(); } )
            .def( "max", []( const Box& box ) { return box.max(); } )
            .def( "is_empty", &Box::is_empty )
            .def( "add_point", &Box::add_point )
            .def( "add_box", &Box::add_box )
            .def( "contains", &Box::contains )
            .def( "intersects",
                py::overload_cast< const Box& >(
                    &Box::intersects, py::const_ ) )
            .def( "center", &Box::center )
            .def( "diagonal", &Box::diagonal )
            .def( "__repr__",
                [name]( const Box& box )
                {
                    // An empty box prints as "BoundingBox2D()", so its corners are printed only
                    // when it has content.
                    if ( box.is_empty() )
                    {
                        return quarn::concatenate( name, "()" );
                    }
                    // Gives, for example, "BoundingBox3D(min: ..., max: ...)", with each corner
                    // formatted by Point::string.
                    return quarn::concatenate( name,
                        "(min: ", box.min().string(),
                        ", max: ", box.max().string(), ")" );
                } );
    }
} // namespace

namespace quarn::detail
{
    void bind_bounding_box( py::module_& module )
    {
        bind_bounding_box_class< 2 >( module );
        bind_bounding_box_class< 3 >( module );
    }
} // namespace quarn::detail
