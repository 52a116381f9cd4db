/*
 * The mesh type is declared as the general SurfaceMesh, but each new surface is seeded with a
 * TriangulatedSurface. Any other SurfaceMesh, such as a polygonal one, can later be swapped in
 * through the model's builder.
 */
#pragma once

#include <corvane/mesh/surface_mesh.hpp>
#include <corvane/mesh/triangulated_surface.hpp>
#include <corvane/model/component.hpp>

namespace quarn
{
    // A model surface; its mesh starts as an empty TriangulatedSurface.
    template < index_t dimension >
    class Surface : public ModelComponent< SurfaceMesh< dimension > >
    {
    public:
        Surface()
            : ModelComponent< SurfaceMesh< dimension > >(
                component_type_static(),
                TriangulatedSurface< dimension >::create() )
        {
        }

        [[nodiscard]] static ComponentType component_type_static()
        {
            return ComponentType { "Surface" };
        }
    };
    using Surface3D = Surface< 3 >;
} // namespace quarn
