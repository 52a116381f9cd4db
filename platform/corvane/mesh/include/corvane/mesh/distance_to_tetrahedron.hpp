#pragma once

#include <corvane/geometry/point.hpp>
#include <corvane/mesh/solid_mesh.hpp>

namespace quarn
{
    // Euclidean distance from a point to a solid tetrahedron of a mesh whose
    // polyhedra are all tetrahedra: 0 inside or on it, so the nearest
    // element of the solid's tree is one that contains the point when any
    // does. Either orientation is accepted.
    class DistanceToTetrahedron
    {
    public:
        explicit DistanceToTetrahedron( const SolidMesh< 3 >& mesh )
            : mesh_( mesh )
        {
        }

        [[nodiscard]] double operator()(
            const Point< 3 >& query, index_t tetrahedron ) const;

    private:
        const SolidMesh< 3 >& mesh_;
    };
} // namespace quarn
