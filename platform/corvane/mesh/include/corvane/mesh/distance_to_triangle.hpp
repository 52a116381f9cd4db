#pragma once

#include <corvane/geometry/point.hpp>
#include <corvane/mesh/surface_mesh.hpp>

namespace quarn
{
    // Euclidean distance from a point to a polygon of a surface mesh, the
    // polygon standing for the fan of triangles from its first vertex (the
    // triangle itself on a triangulated surface). It never falls below the
    // distance to the polygon's box, as AABBTree::closest_element_box needs.
    template < index_t dimension >
    class DistanceToTriangle
    {
    public:
        explicit DistanceToTriangle( const SurfaceMesh< dimension >& mesh )
            : mesh_( mesh )
        {
        }

        [[nodiscard]] double operator()(
            const Point< dimension >& query, index_t polygon ) const;

    private:
        const SurfaceMesh< dimension >& mesh_;
    };

    extern template class DistanceToTriangle< 2 >;
    extern template class DistanceToTriangle< 3 >;
} // namespace quarn
