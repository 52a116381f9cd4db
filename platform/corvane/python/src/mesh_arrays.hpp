#pragma once

#include <cstdint>

#include <pybind11/numpy.h>

#include <corvane/geometry/point.hpp>

namespace quarn::detail
{
    // A copy of `count` points, given one by one by `point_of_vertex`, as a
    // (count, D) float array.
    template < index_t dimension, typename PointOfVertex >
    pybind11::array_t< double > points_array(
        index_t count, const PointOfVertex& point_of_vertex )
    {
        pybind11::array_t< double > result(
            { static_cast< pybind11::ssize_t >( count ),
                static_cast< pybind11::ssize_t >( dimension ) } );
        auto output = result.template mutable_unchecked< 2 >();
        for ( index_t vertex = 0; vertex < count; ++vertex )
        {
            const Point< dimension >& point = point_of_vertex( vertex );
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                output( vertex, axis ) = point.value( axis );
            }
        }
        return result;
    }

    // A copy of the vertex indices of `count` elements of `nb_element_vertices`
    // vertices each, given by `element_vertex( element, local_vertex )`, as a
    // (count, nb_element_vertices) integer array.
    template < local_index_t nb_element_vertices, typename ElementVertex >
    pybind11::array_t< std::int64_t > element_vertices_array(
        index_t count, const ElementVertex& element_vertex )
    {
        pybind11::array_t< std::int64_t > result(
            { static_cast< pybind11::ssize_t >( count ),
                pybind11::ssize_t { nb_element_vertices } } );
        auto output = result.template mutable_unchecked< 2 >();
        for ( index_t element = 0; element < count; ++element )
        {
            for ( local_index_t v = 0; v < nb_element_vertices; ++v )
            {
                output( element, v ) = element_vertex( element, v );
            }
        }
        return result;
    }
} // namespace quarn::detail
