/*
 * Builder for polygonal surfaces. It wraps the generic surface builder and exposes polygon
 * creation from any vertex list.
 */
#include <corvane/mesh/polygonal_surface_builder.hpp>

namespace quarn
{
    // All building state lives in the SurfaceMeshBuilder base bound to the given mesh.
    template < index_t dimension >
    PolygonalSurfaceBuilder< dimension >::PolygonalSurfaceBuilder(
        PolygonalSurface< dimension >& mesh )
        : SurfaceMeshBuilder< dimension > { mesh }
    {
    }

    template < index_t dimension >
    std::unique_ptr< PolygonalSurfaceBuilder< dimension > >
    PolygonalSurfaceBuilder< dimension >::create(
        PolygonalSurface< dimension >& mesh )
    {
        return std::make_unique< PolygonalSurfaceBuilder >( mesh );
    }

    // Forwards the vertex list unchanged to the base's create_polygon_with and returns the new
    // polygon's index.
    template < index_t dimension >
    index_t PolygonalSurfaceBuilder< dimension >::create_polygon(
        absl::Span< const index_t > vertices )
    {
        return this->create_polygon_with( vertices );
    }

    template class PolygonalSurfaceBuilder< 2 >;
    template class PolygonalSurfaceBuilder< 3 >;
} // namespace quarn
