/*
 * Registers this library under the name NumericsSurface; its do_initialize step initialises the
 * Corvane mesh library it builds on.
 */
#include <quarn/numerics/surface/numerics_surface_library.hpp>

#include <corvane/mesh/corvane_mesh_library.hpp>

namespace quarn
{
    void NumericsSurfaceLibrary::initialize()
    {
        initialize_library< NumericsSurfaceLibrary >( "NumericsSurface" );
    }

    void NumericsSurfaceLibrary::do_initialize()
    {
        CorvaneMeshLibrary::initialize();
    }
} // namespace quarn
