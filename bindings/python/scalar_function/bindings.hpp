#pragma once

#include <pybind11/pybind11.h>

namespace quarn::detail
{
    // One per class family; each registers its 2D class, then its 3D class.
    void bind_numerics_scalar_function_library( pybind11::module_& module );
    void bind_computation_grid( pybind11::module_& module );
    void bind_data_points_manager( pybind11::module_& module );
    void bind_gradient_data_manager( pybind11::module_& module );
    void bind_tangential_data_manager( pybind11::module_& module );
    void bind_data_constraints_manager( pybind11::module_& module );
    void bind_fdm_curvature_minimization( pybind11::module_& module );
    void bind_isosurface_extraction( pybind11::module_& module );
    void bind_scalar_function_evaluation( pybind11::module_& module );
} // namespace quarn::detail
