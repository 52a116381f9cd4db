/*
 * Checks that initializing the scalar-function library twice is accepted and leaves both its
 * singleton and the mesh library's singleton present and initialized.
 */
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>

#include <gtest/gtest.h>

#include <corvane/mesh/corvane_mesh_library.hpp>

TEST( NumericsScalarFunctionLibrary, InitializesItselfAndTheMeshLibrary )
{
    quarn::NumericsScalarFunctionLibrary::initialize();
    quarn::NumericsScalarFunctionLibrary::initialize();
    const auto* library
        = quarn::Singleton::instance< quarn::NumericsScalarFunctionLibrary >();
    ASSERT_NE( library, nullptr );
    EXPECT_TRUE( library->is_initialized() );
    const auto* mesh
        = quarn::Singleton::instance< quarn::CorvaneMeshLibrary >();
    ASSERT_NE( mesh, nullptr );
    EXPECT_TRUE( mesh->is_initialized() );
}
