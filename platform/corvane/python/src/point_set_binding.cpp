#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <corvane/basic/concatenate.hpp>
#include <corvane/mesh/point_set.hpp>
#include <corvane/python/python_binding.hpp>

#include "bindings.hpp"

namespace py = pybind11;

namespace
{
    using quarn::index_t;
    using quarn::PointSet;

    // Point sets are reached through their owners (the data managers); no
    // constructor is bound.
    template < index_t dimension >
    void bind_point_set_class( py::module_& module )
    {
        using PointSetD = PointSet< dimension >;
        const auto name
            = quarn::detail::python_class_name< dimension >( "PointSet" );
        const auto point_operation = quarn::concatenate( name, ".point" );
        py::class_< PointSetD >( module, name.c_str() )
            .def( "nb_vertices",
                []( const PointSetD& points ) { return points.nb_vertices(); } )
            .def( "point",
                [point_operation]( const PointSetD& points, index_t vertex )
                {
                    quarn::detail::check_index( vertex, points.nb_vertices(),
                        point_operation, "vertices" );
                    return points.point( vertex );
                } )
            // All positions as a (number of vertices, D) array, a copy.
            .def( "points",
                []( const PointSetD& points )
                {
                    const auto count = points.nb_vertices();
                    py::array_t< double > result(
                        { static_cast< py::ssize_t >( count ),
                            static_cast< py::ssize_t >( dimension ) } );
                    auto output = result.mutable_unchecked< 2 >();
                    for ( index_t vertex = 0; vertex < count; ++vertex )
                    {
                        for ( index_t axis = 0; axis < dimension; ++axis )
                        {
                            output( vertex, axis )
                                = points.point( vertex ).value( axis );
                        }
                    }
                    return result;
                } )
            // Through a lambda: bounding_box comes from PointSet's second
            // base, and UBSan rejects the call through a member pointer
            // converted to PointSet's that pybind11 would make.
            .def( "bounding_box",
                []( const PointSetD& points )
                { return points.bounding_box(); } )
            .def(
                "vertex_attribute_manager",
                []( const PointSetD& points ) -> quarn::AttributeManager&
                { return points.vertex_attribute_manager(); },
                py::return_value_policy::reference_internal );
    }
} // namespace

namespace quarn::detail
{
    void bind_point_set( py::module_& module )
    {
        bind_point_set_class< 2 >( module );
        bind_point_set_class< 3 >( module );
    }
} // namespace quarn::detail
