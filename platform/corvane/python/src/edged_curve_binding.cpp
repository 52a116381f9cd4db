#include <cstdint>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <corvane/mesh/edged_curve.hpp>
#include <corvane/python/python_binding.hpp>

#include "bindings.hpp"
#include "points_array.hpp"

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
                    py::array_t< std::int64_t > result(
                        { static_cast< py::ssize_t >( curve.nb_edges() ),
                            py::ssize_t { 2 } } );
                    auto output = result.mutable_unchecked< 2 >();
                    for ( index_t e = 0; e < curve.nb_edges(); ++e )
                    {
                        for ( local_index_t v = 0; v < 2; ++v )
                        {
                            output( e, v ) = curve.edge_vertex( { e, v } );
                        }
                    }
                    return result;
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
