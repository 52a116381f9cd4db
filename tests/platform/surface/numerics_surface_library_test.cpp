/*
 * Checks that calling NumericsSurfaceLibrary::initialize a second time keeps the same singleton
 * instance, and that initialization also leaves the mesh library initialized.
 */
#include <quarn/numerics/surface/numerics_surface_library.hpp>

#include <gtest/gtest.h>

#include <corvane/mesh/corvane_mesh_library.hpp>

namespace
{
    // Returns false instead of reading through null when no singleton of L exists yet.
    template < typename L >
    bool is_initialized()
    {
        const auto* library = quarn::Singleton::instance< L >();
        return library != nullptr && library->is_initialized();
    }

    TEST( NumericsSurfaceLibrary, InitializesItselfAndTheMeshLayerOnce )
    {
        quarn::NumericsSurfaceLibrary::initialize();
        const auto* first
            = quarn::Singleton::instance< quarn::NumericsSurfaceLibrary >();
        quarn::NumericsSurfaceLibrary::initialize();
        EXPECT_EQ(
            quarn::Singleton::instance< quarn::NumericsSurfaceLibrary >(),
            first );
        EXPECT_TRUE( is_initialized< quarn::NumericsSurfaceLibrary >() );
        EXPECT_TRUE( is_initialized< quarn::CorvaneMeshLibrary >() );
    }
} // namespace
