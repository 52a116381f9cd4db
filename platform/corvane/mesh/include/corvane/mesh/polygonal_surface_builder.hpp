/*
 * Builds PolygonalSurface meshes. SurfaceMeshBuilder supplies the shared edits, and create_polygon
 * adds one polygon from a span of vertex indices, taken in order.
 */
#pragma once

#include <memory>

#include <absl/types/span.h>

#include <corvane/mesh/polygonal_surface.hpp>
#include <corvane/mesh/surface_mesh_builder.hpp>

namespace quarn
{
    template < index_t dimension >
    class PolygonalSurfaceBuilder : public SurfaceMeshBuilder< dimension >
    {
    public:
        explicit PolygonalSurfaceBuilder( PolygonalSurface< dimension >& mesh );

        [[nodiscard]] static std::unique_ptr< PolygonalSurfaceBuilder > create(
            PolygonalSurface< dimension >& mesh );

        // Returns the new polygon's index (the former count).
        index_t create_polygon( absl::Span< const index_t > vertices );
    };

    // Both 2D and 3D builders are instantiated.
    extern template class PolygonalSurfaceBuilder< 2 >;
    extern template class PolygonalSurfaceBuilder< 3 >;
} // namespace quarn
