/*
 * Declares the builder for a TriangulatedSurface: it keeps every SurfaceMeshBuilder operation and
 * adds the creation of a triangle from three vertex indices.
 */
#pragma once

#include <array>
#include <memory>

#include <corvane/mesh/surface_mesh_builder.hpp>
#include <corvane/mesh/triangulated_surface.hpp>

namespace quarn
{
    template < index_t dimension >
    class TriangulatedSurfaceBuilder : public SurfaceMeshBuilder< dimension >
    {
    public:
        // Takes the concrete surface, so only a triangle mesh gets this builder; the base keeps a
        // reference to it.
        explicit TriangulatedSurfaceBuilder(
            TriangulatedSurface< dimension >& mesh );

        [[nodiscard]] static std::unique_ptr< TriangulatedSurfaceBuilder >
        create( TriangulatedSurface< dimension >& mesh );

        // Returns the new triangle's index (the former count).
        index_t create_triangle( const std::array< index_t, 3 >& vertices );
    };

    extern template class TriangulatedSurfaceBuilder< 2 >;
    extern template class TriangulatedSurfaceBuilder< 3 >;
} // namespace quarn
