/*
 * Exposes isosurface extraction from 3D computation grids and isoline extraction from 2D ones to
 * Python. The single-isovalue functions are bound as they are, while the many-isovalue ones go
 * through a lambda that turns the library's vector of owned meshes into a Python list with
 * mesh_list.
 */
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <quarn/numerics/scalar_function/isosurface_extraction.hpp>

#include "bindings.hpp"

namespace py = pybind11;

namespace
{
    // The meshes belong to Python once returned; the platform module
    // registers their classes (TriangulatedSurface3D, EdgedCurve2D).
    template < typename Mesh >
    py::list mesh_list( std::vector< std::unique_ptr< Mesh > > meshes )
    {
        py::list result;
        // Each mesh is moved out of the vector into its own Python object, so Python owns it; the
        // list keeps the vector's order, so item i belongs to isovalues[i] when the library
        // returns them in order.
        for ( auto& mesh : meshes )
        {
            result.append( py::cast( std::move( mesh ) ) );
        }
        return result;
    }
} // namespace

namespace quarn::detail
{
    void bind_isosurface_extraction( py::module_& module )
    {
        module.def( "extract_isosurface", &quarn::extract_isosurface,
            "The surface where the grid's node values (as a solver wrote them) "
            "equal the isovalue, by marching tetrahedra, as a "
            "corvane.TriangulatedSurface3D whose normals point towards larger "
            "values." );
        // The isovalues may be any Python sequence of numbers; pybind11/stl.h converts it to
        // std::vector.
        module.def(
            "extract_isosurfaces",
            []( const ComputationGrid< 3 >& grid,
                const std::vector< double >& isovalues ) {
                return mesh_list(
                    quarn::extract_isosurfaces( grid, isovalues ) );
            },
            "One surface per isovalue, in order." );
        module.def( "extract_isoline", &quarn::extract_isoline,
            "The line where the 2D grid's node values equal the isovalue, by "
            "marching triangles, as a corvane.EdgedCurve2D with larger values "
            "on the right of each edge." );
        module.def(
            "extract_isolines",
            []( const ComputationGrid< 2 >& grid,
                const std::vector< double >& isovalues )
            { return mesh_list( quarn::extract_isolines( grid, isovalues ) ); },
            "One line per isovalue, in order." );
    }
} // namespace quarn::detail
