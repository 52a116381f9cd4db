#pragma once

#include <pybind11/pybind11.h>

namespace quarn::detail
{
    // One per class family, called by the module in this order: a class is
    // registered before the signatures that mention it.
    void bind_attribute_manager( pybind11::module_& module );
    void bind_point( pybind11::module_& module );
    void bind_bounding_box( pybind11::module_& module );
    void bind_point_set( pybind11::module_& module );
    void bind_grid( pybind11::module_& module );
    void bind_triangulated_surface( pybind11::module_& module );
    void bind_edged_curve( pybind11::module_& module );
} // namespace quarn::detail
