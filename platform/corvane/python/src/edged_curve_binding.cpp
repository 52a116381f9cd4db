#include <pybind11/pybind11.h>

#include <corvane/mesh/edged_curve.hpp>
#include <corvane/python/python_binding.hpp>

#include "bindings.hpp"
#include "mesh_arrays.hpp"

namespace py = pybind11;

namespace
{
    using quarn::EdgedCurve;
    using quarn::index_t;
    using quarn::local_index_t;
    using quarn::Point;

    // Curves come from the libraries (iso-lines); no constructor is bound.
    // Queries go through lambdas: the points come from the curve's second
    // base, which a member pointer would reach through a converted pointer
    // that UBSan rejects.
    template < index_t dimension >
    void bind_edged_curve_class( py::module_& module )
    {
        using Curve = EdgedCurve< dimension >;
        const auto name
            = quarn::detail::python_class_name< dimension >( "EdgedCurve" );
        py::class_< Curve >( module, name.c_str() )
            .def( "nb_vertices",
                []( const Curve& curve ) { return curve.nb_vertices(); } )
            .def( "nb_edges",
                []( const Curve& curve ) { return curve.nb_edges(); } )
            // Copies, as (number of vertices, D) floats and (number of
            // edges, 2) integers.
            .def( "points",
                []( const Curve& curve )
                {
                    return quarn::detail::points_array< dimension >(
                        curve.nb_vertices(),
                        [&curve]( index_t vertex ) -> const Point< dimension >&
                        { return curve.point( vertex ); } );
                } )
            .def( "edges",
                []( const Curve& curve )
                {
                    return quarn::detail::element_vertices_array< 2 >(
                        curve.nb_edges(),
                        [&curve]( index_t e, local_index_t v ) {
                            return curve.edge_vertex( { e, v } );
                        } );
                } );
    }
} // namespace

namespace quarn::detail
{
    void bind_edged_curve( py::module_& module )
    {
        bind_edged_curve_class< 2 >( module );
    }
} // namespace quarn::detail
