#include <corvane/mesh/corvane_mesh_library.hpp>

namespace quarn
{
    void CorvaneMeshLibrary::initialize()
    {
        initialize_library< CorvaneMeshLibrary >( "CorvaneMesh" );
    }

    // The mesh layer keeps no global state yet; initialising it is the
    // promise callers rely on before building meshes.
    void CorvaneMeshLibrary::do_initialize() { }
} // namespace quarn
