#include <pybind11/pybind11.h>

#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>

#include "bindings.hpp"

namespace quarn::detail
{
    // No constructor: the library object is the platform's singleton.
    void bind_numerics_scalar_function_library( pybind11::module_& module )
    {
        pybind11::class_< NumericsScalarFunctionLibrary >(
            module, "NumericsScalarFunctionLibrary" )
            .def_static(
                "initialize", &NumericsScalarFunctionLibrary::initialize );
    }
} // namespace quarn::detail
