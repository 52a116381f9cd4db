/*
 * A concrete SurfaceMesh whose polygons may differ in vertex count, each with at least 3. It adds
 * only construction, moving, a factory and its type name.
 */
#pragma once

#include <memory>
#include <string_view>

#include <corvane/mesh/surface_mesh.hpp>

namespace quarn
{
    // A surface of polygons with any number (at least 3) of vertices.
    template < index_t dimension >
    class PolygonalSurface : public SurfaceMesh< dimension >
    {
    public:
        PolygonalSurface();
        PolygonalSurface( PolygonalSurface&& ) noexcept;
        PolygonalSurface& operator=( PolygonalSurface&& ) noexcept;
        ~PolygonalSurface() override;

        [[nodiscard]] static std::unique_ptr< PolygonalSurface > create();
        // type_name_static names the type without an instance; type_name reports it through a
        // SurfaceMesh reference.
        [[nodiscard]] static std::string_view type_name_static();
        [[nodiscard]] std::string_view type_name() const override;
    };

    extern template class PolygonalSurface< 2 >;
    extern template class PolygonalSurface< 3 >;
} // namespace quarn
