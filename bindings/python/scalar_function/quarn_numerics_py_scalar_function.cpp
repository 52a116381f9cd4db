#include <pybind11/pybind11.h>

#include <corvane/python/python_binding.hpp>

#include "bindings.hpp"

// Importing the module does not initialise the library: Python users call
// NumericsScalarFunctionLibrary.initialize() first.
PYBIND11_MODULE( quarn_numerics_py_scalar_function, module )
{
    module.doc() = "Quarn-Numerics Python binding for scalar_function";
    // The platform classes (points, vectors, grids, point sets, surfaces,
    // curves) of the signatures below; a failed import makes this module
    // fail to load with "initialization failed".
    pybind11::module_::import( "corvane" );
    quarn::detail::bind_numerics_scalar_function_library( module );
    quarn::detail::bind_computation_grid( module );
    quarn::detail::bind_data_points_manager( module );
    quarn::detail::bind_gradient_data_manager( module );
    quarn::detail::bind_tangential_data_manager( module );
    quarn::detail::bind_data_constraints_manager( module );
    quarn::detail::bind_fdm_curvature_minimization( module );
    quarn::detail::bind_isosurface_extraction( module );
    quarn::detail::bind_scalar_function_evaluation( module );
    quarn::detail::refuse_instances_without_init( module );
}
