/*
 * Exposes 2D and 3D triangulated surfaces to Python: the constructor builds a surface from an (n,
 * D) float point array and an (m, 3) integer triangle array, and accessors copy vertices,
 * triangles and a Point<2> vertex attribute back out as numpy arrays. create_surface validates all
 * input before any mesh exists: the point array's shape, its row count below NO_ID and the
 * finiteness of its coordinates, then the triangle array's shape, integer type, index range and
 * distinct vertices. Only after every check passes does it create the surface, add points and
 * triangles through a builder and compute polygon adjacencies, so a refused input leaves no partly
 * built surface. Errors are raised as ValueError or TypeError, prefixed with the operation name.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <absl/strings/str_join.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <corvane/basic/concatenate.hpp>
#include <corvane/mesh/triangulated_surface.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>
#include <corvane/python/python_binding.hpp>

#include "bindings.hpp"
#include "mesh_arrays.hpp"

namespace py = pybind11;

namespace
{
    using quarn::index_t;
    using quarn::local_index_t;
    using quarn::Point;
    using quarn::TriangulatedSurface;
    using quarn::TriangulatedSurfaceBuilder;
    using quarn::detail::element_vertices_array;
    using quarn::detail::points_array;

    using Points
        = py::array_t< double, py::array::c_style | py::array::forcecast >;
    using Triangles = std::vector< std::array< index_t, 3 > >;

    // Formats like a Python tuple: shape (4, 2) gives "(4, 2)", a 1-D shape gives "(5,)" with its
    // trailing comma, and a 0-D array gives "()".
    std::string shape_text( const py::array& array )
    {
        return quarn::concatenate( "(",
            absl::StrJoin( array.shape(), array.shape() + array.ndim(), ", " ),
            array.ndim() == 1 ? ",)" : ")" );
    }

    // Any row count passes, zero included; only the number of dimensions and of columns are
    // checked.
    void check_shape( const py::array& array, py::ssize_t nb_columns,
        std::string_view operation, std::string_view what )
    {
        // Short-circuiting means shape(1) is read only when the array has two dimensions.
        if ( array.ndim() != 2 || array.shape( 1 ) != nb_columns )
        {
            throw py::value_error { quarn::concatenate( "[", operation, "] ",
                what, " must be an array of shape (n, ", nb_columns,
                "), not of shape ", shape_text( array ), "." ) };
        }
    }

    // A NaN or infinite coordinate gives no error downstream, only a
    // meaningless parameterization: refused here, where the points enter.
    void check_finite_points( const Points& points, std::string_view operation )
    {
        // unchecked<2> skips per-element bounds checks and relies on check_shape having already
        // run; the Points type has forced the values to contiguous doubles.
        const auto coordinates = points.unchecked< 2 >();
        for ( py::ssize_t vertex = 0; vertex < coordinates.shape( 0 );
              ++vertex )
        {
            for ( py::ssize_t axis = 0; axis < coordinates.shape( 1 ); ++axis )
            {
                // isfinite is false for NaN, +inf and -inf alike.
                if ( !std::isfinite( coordinates( vertex, axis ) ) )
                {
                    throw py::value_error { quarn::concatenate( "[", operation,
                        "] Point ", vertex, " has a non-finite coordinate: ",
                        coordinates( vertex, axis ), "." ) };
                }
            }
        }
    }

    // Reads the vertex indices of every triangle, all checked before the
    // mesh is touched: the surface code does not validate indices, and a
    // bad one would write outside its vertex storage.
    template < typename Integer >
    Triangles read_triangles( const py::array& array, index_t nb_vertices,
        std::string_view operation )
    {
        // Converts to a contiguous array of Integer, copying when the type or layout differs: an
        // int32 or Fortran-ordered array is read as contiguous int64.
        const auto typed = py::array_t< Integer,
            py::array::c_style | py::array::forcecast >::ensure( array );
        const auto values = typed.template unchecked< 2 >();
        // One entry per row, filled in place below.
        Triangles triangles( static_cast< std::size_t >( values.shape( 0 ) ) );
        for ( py::ssize_t t = 0; t < values.shape( 0 ); ++t )
        {
            for ( local_index_t v = 0; v < 3; ++v )
            {
                const auto index = values( t, v );
                bool negative { false };
                // Only signed types can be negative; for uint64 the test is skipped, since `index
                // < 0` would always be false.
                if constexpr ( std::is_signed_v< Integer > )
                {
                    negative = index < 0;
                }
                // Comparing in uint64 covers every int64 and uint64 value without overflow: with 5
                // vertices, index 4 passes and 5 is refused.
                if ( negative
                    || static_cast< std::uint64_t >( index ) >= nb_vertices )
                {
                    throw py::value_error { quarn::concatenate( "[", operation,
                        "] Triangle ", t, " refers to vertex ", index,
                        ", out of range: there are ", nb_vertices,
                        " vertices." ) };
                }
                // Lossless, since index is below nb_vertices, itself an index_t.
                triangles[t][v] = static_cast< index_t >( index );
            }
            const auto& triangle = triangles[t];
            // A degenerate triangle such as (2, 2, 7) is refused.
            if ( triangle[0] == triangle[1] || triangle[1] == triangle[2]
                || triangle[2] == triangle[0] )
            {
                throw py::value_error { quarn::concatenate( "[", operation,
                    "] Triangle ", t, " repeats a vertex: ",
                    absl::StrJoin( triangle, ", " ), "." ) };
            }
        }
        return triangles;
    }

    // Any array-like of integers: nested lists, numpy arrays of any integer
    // type and layout.
    Triangles checked_triangles( const py::object& object, index_t nb_vertices,
        std::string_view operation )
    {
        // Asks numpy to convert any object; on failure the handle is null and a Python error is
        // left pending.
        const auto array = py::array::ensure( object );
        if ( !array )
        {
            // Clears the pending numpy error so that only the TypeError below reaches Python.
            PyErr_Clear();
            throw py::type_error { quarn::concatenate( "[", operation,
                "] triangles must be an array of integer vertex indices." ) };
        }
        // A plain empty list converts to shape (0,) and is refused here; an empty array of shape
        // (0, 3) passes.
        check_shape( array, 3, operation, "triangles" );
        // An empty (0, 3) array is accepted whatever its element type, since the type is checked
        // only after this return.
        if ( array.size() == 0 )
        {
            return {};
        }
        // 'i' is any signed and 'u' any unsigned integer type; each is widened to 64 bits without
        // loss. Booleans, floats and other kinds fall through to the error.
        const auto kind = array.dtype().kind();
        if ( kind == 'i' )
        {
            return read_triangles< std::int64_t >(
                array, nb_vertices, operation );
        }
        if ( kind == 'u' )
        {
            return read_triangles< std::uint64_t >(
                array, nb_vertices, operation );
        }
        throw py::type_error { quarn::concatenate( "[", operation,
            "] triangles must hold integer vertex indices, not values of "
            "type ",
            std::string { py::str( array.dtype() ) }, "." ) };
    }

    template < index_t dimension >
    std::unique_ptr< TriangulatedSurface< dimension > > create_surface(
        const Points& points, const py::object& triangles,
        std::string_view operation )
    {
        check_shape( points, dimension, operation, "points" );
        // Keeps every vertex index strictly below NO_ID, the value that marks an absent index.
        if ( static_cast< std::uint64_t >( points.shape( 0 ) )
            >= std::uint64_t { quarn::NO_ID } )
        {
            throw py::value_error { quarn::concatenate(
                "[", operation, "] Too many points." ) };
        }
        // Lossless after the check above.
        const auto nb_vertices = static_cast< index_t >( points.shape( 0 ) );
        // Points are checked before triangles, so a bad coordinate is reported even when the
        // triangles are also bad.
        check_finite_points( points, operation );
        const auto triangle_vertices
            = checked_triangles( triangles, nb_vertices, operation );

        // The surface is created only now, once all input has been accepted.
        auto surface = TriangulatedSurface< dimension >::create();
        auto builder
            = TriangulatedSurfaceBuilder< dimension >::create( *surface );
        const auto coordinates = points.template unchecked< 2 >();
        // Rows are added in order, nb_vertices in all, the count the triangle indices were checked
        // against.
        for ( index_t vertex = 0; vertex < nb_vertices; ++vertex )
        {
            Point< dimension > point;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                point.set_value( axis, coordinates( vertex, axis ) );
            }
            builder->create_point( point );
        }
        for ( const auto& triangle : triangle_vertices )
        {
            builder->create_triangle( triangle );
        }
        // Run once, after every triangle exists, so that adjacencies are computed over the
        // complete mesh.
        builder->compute_polygon_adjacencies();
        return surface;
    }

    template < index_t dimension >
    void bind_triangulated_surface_class( py::module_& module )
    {
        using Surface = TriangulatedSurface< dimension >;
        const auto name = quarn::detail::python_class_name< dimension >(
            "TriangulatedSurface" );
        py::class_< Surface >( module, name.c_str() )
            // Built in one call from (n, D) float points and (m, 3) integer
            // vertex indices; polygon adjacencies are computed.
            .def( py::init(
                [operation = quarn::concatenate( name, ".__init__" )](
                    const Points& points, const py::object& triangles ) {
                    // pybind11 calls this factory and takes the returned unique_ptr as the new
                    // Python object's holder.
                    return create_surface< dimension >(
                        points, triangles, operation );
                } ) )
            .def( "nb_vertices", &Surface::nb_vertices )
            .def( "nb_polygons", &Surface::nb_polygons )
            // Copies, as (number of vertices, D) floats and (number of
            // triangles, 3) integers.
            .def( "points",
                []( const Surface& surface )
                {
                    // Copies each vertex's point into a new (number of vertices, D) array.
                    return points_array< dimension >( surface.nb_vertices(),
                        [&surface](
                            index_t vertex ) -> const Point< dimension >&
                        { return surface.point( vertex ); } );
                } )
            .def( "triangles",
                []( const Surface& surface )
                {
                    // Copies the three vertex indices of each polygon, read through
                    // polygon_vertex, into a new (number of polygons, 3) array.
                    return element_vertices_array< 3 >( surface.nb_polygons(),
                        [&surface]( index_t t, local_index_t v ) {
                            return surface.polygon_vertex( { t, v } );
                        } );
                } )
            .def(
                "vertex_attribute_manager",
                []( const Surface& surface ) -> quarn::AttributeManager&
                { return surface.vertex_attribute_manager(); },
                py::return_value_policy::reference_internal )
            // A Point<2> vertex attribute (such as a parameterization) as a
            // (number of vertices, 2) array, a copy.
            .def( "vertex_attribute_points2d",
                []( const Surface& surface, std::string_view attribute_name )
                {
                    // Looked up both by name and by the value type Point<2>.
                    const auto attribute
                        = surface.vertex_attribute_manager()
                              .template find_attribute< Point< 2 > >(
                                  attribute_name );
                    return points_array< 2 >( surface.nb_vertices(),
                        [&attribute]( index_t vertex ) -> const Point< 2 >&
                        { return attribute->value( vertex ); } );
                } );
    }
} // namespace

namespace quarn::detail
{
    // Registers the two dimensions as separate Python classes that share no state.
    void bind_triangulated_surface( py::module_& module )
    {
        bind_triangulated_surface_class< 3 >( module );
        bind_triangulated_surface_class< 2 >( module );
    }
} // namespace quarn::detail
