/*
 * Declares a surface mesh of triangles. To SurfaceMesh it adds a factory, a type name and access
 * to one polygon as a Triangle of its points.
 */
#pragma once

#include <memory>
#include <string_view>

#include <corvane/geometry/triangle.hpp>
#include <corvane/mesh/surface_mesh.hpp>

namespace quarn
{
    // A surface of triangles only.
    template < index_t dimension >
    class TriangulatedSurface : public SurfaceMesh< dimension >
    {
    public:
        TriangulatedSurface();
        TriangulatedSurface( TriangulatedSurface&& ) noexcept;
        TriangulatedSurface& operator=( TriangulatedSurface&& ) noexcept;
        ~TriangulatedSurface() override;

        [[nodiscard]] static std::unique_ptr< TriangulatedSurface > create();
        [[nodiscard]] static std::string_view type_name_static();
        [[nodiscard]] std::string_view type_name() const override;

        // The polygon's points in its local vertex order.
        [[nodiscard]] Triangle< dimension > triangle( index_t polygon ) const;
    };

    // The explicit instantiations are compiled elsewhere; these declarations stop every including
    // file from instantiating the class again.
    extern template class TriangulatedSurface< 2 >;
    extern template class TriangulatedSurface< 3 >;
} // namespace quarn
