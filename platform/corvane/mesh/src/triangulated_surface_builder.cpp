/*
 * Adds triangles to a TriangulatedSurface through the generic surface mesh builder, for both 2D
 * and 3D meshes.
 */
#include <corvane/mesh/triangulated_surface_builder.hpp>

namespace quarn
{
    template < index_t dimension >
    TriangulatedSurfaceBuilder< dimension >::TriangulatedSurfaceBuilder(
        TriangulatedSurface< dimension >& mesh )
        : SurfaceMeshBuilder< dimension > { mesh }
    {
    }

    template < index_t dimension >
    std::unique_ptr< TriangulatedSurfaceBuilder< dimension > >
    TriangulatedSurfaceBuilder< dimension >::create(
        TriangulatedSurface< dimension >& mesh )
    {
        return std::make_unique< TriangulatedSurfaceBuilder >( mesh );
    }

    template < index_t dimension >
    index_t TriangulatedSurfaceBuilder< dimension >::create_triangle(
        const std::array< index_t, 3 >& vertices )
    {
        // Forwards the three vertex indices unchanged to the base's generic polygon creation and
        // returns the new polygon's index. The vertex order is kept, so it sets the triangle's
        // orientation.
        return this->create_polygon_with( vertices );
    }

    template class TriangulatedSurfaceBuilder< 2 >;
    template class TriangulatedSurfaceBuilder< 3 >;
} // namespace quarn
