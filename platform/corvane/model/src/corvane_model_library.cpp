/*
 * Registers the library as "CorvaneModel" and, when it initializes, initializes the mesh library
 * it builds on.
 */
#include <corvane/model/corvane_model_library.hpp>

#include <corvane/mesh/corvane_mesh_library.hpp>

namespace quarn
{
    void CorvaneModelLibrary::initialize()
    {
        initialize_library< CorvaneModelLibrary >( "CorvaneModel" );
    }

    void CorvaneModelLibrary::do_initialize()
    {
        CorvaneMeshLibrary::initialize();
    }
} // namespace quarn
