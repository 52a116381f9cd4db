/*
 * Initializes the library under the name "NumericsScalarFunction"; its own setup step initializes
 * the Corvane mesh library this code builds on.
 */
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>

#include <corvane/mesh/corvane_mesh_library.hpp>

namespace quarn
{
    void NumericsScalarFunctionLibrary::initialize()
    {
        initialize_library< NumericsScalarFunctionLibrary >(
            "NumericsScalarFunction" );
    }

    void NumericsScalarFunctionLibrary::do_initialize()
    {
        CorvaneMeshLibrary::initialize();
    }
} // namespace quarn
