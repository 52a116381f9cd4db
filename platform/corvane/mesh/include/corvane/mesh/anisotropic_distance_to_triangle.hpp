#pragma once

#include <corvane/geometry/coordinate_system.hpp>
#include <corvane/geometry/frame.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/triangle.hpp>
#include <corvane/mesh/surface_mesh.hpp>

namespace quarn
{
    // Anisotropic distance in a fixed frame (see anisotropic_distance.hpp)
    // from a point to a polygon of a surface mesh, the polygon standing for
    // the fan of triangles from its first vertex as in DistanceToTriangle.
    // Like AnisotropicDistanceToEdge, it is compared over the polygons whose
    // boxes meet the frame's Ellipse box, not used to prune a tree search.
    template < index_t dimension >
    class AnisotropicDistanceToTriangle
    {
    public:
        // A frame whose axes do not span the space raises the
        // CoordinateSystem error.
        AnisotropicDistanceToTriangle( const SurfaceMesh< dimension >& mesh,
            const Frame< dimension >& frame );

        [[nodiscard]] double operator()(
            const Point< dimension >& query, index_t polygon ) const;

        // The fan triangle of the polygon nearest to the query in this
        // distance (the first of equally near ones), with that distance.
        struct ClosestTriangle
        {
            Triangle< dimension > triangle;
            double distance;
        };
        [[nodiscard]] ClosestTriangle closest_triangle(
            const Point< dimension >& query, index_t polygon ) const;

    private:
        const SurfaceMesh< dimension >& mesh_;
        // Frame coordinates are linear in the point, so one system at the
        // origin serves every query.
        CoordinateSystem< dimension > frame_coordinates_;
    };

    extern template class AnisotropicDistanceToTriangle< 2 >;
    extern template class AnisotropicDistanceToTriangle< 3 >;
} // namespace quarn
