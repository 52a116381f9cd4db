/*
 * Defines the Python module corvane. It sets the docstring, binds each class family in the order
 * bindings.hpp requires, and then makes every bound class refuse instances that skipped __init__.
 */
#include <pybind11/pybind11.h>

#include <corvane/python/python_binding.hpp>

#include "bindings.hpp"

PYBIND11_MODULE( corvane, module )
{
    module.doc() = "Corvane platform: points, vectors, boxes, point sets, "
                   "regular grids, triangulated surfaces, edged curves and "
                   "their attributes";
    quarn::detail::bind_attribute_manager( module );
    quarn::detail::bind_point( module );
    quarn::detail::bind_bounding_box( module );
    quarn::detail::bind_point_set( module );
    quarn::detail::bind_grid( module );
    quarn::detail::bind_triangulated_surface( module );
    quarn::detail::bind_edged_curve( module );
    // Must come last, because it patches only the classes already present in the module's
    // __dict__.
    quarn::detail::refuse_instances_without_init( module );
}
