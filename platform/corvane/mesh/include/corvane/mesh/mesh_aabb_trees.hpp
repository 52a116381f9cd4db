#pragma once

#include <corvane/geometry/aabb_tree.hpp>
#include <corvane/mesh/edged_curve.hpp>
#include <corvane/mesh/solid_mesh.hpp>
#include <corvane/mesh/surface_mesh.hpp>

namespace quarn
{
    // Bounding-box trees over the elements of a mesh: element i of the tree
    // is polygon, edge or polyhedron i of the mesh. The tree holds boxes
    // only, so it must be rebuilt when the mesh changes. Pair it with the
    // matching distance (DistanceToTriangle, DistanceToEdge,
    // DistanceToTetrahedron) to find the element nearest to a point.

    template < index_t dimension >
    [[nodiscard]] AABBTree< dimension > create_aabb_tree(
        const SurfaceMesh< dimension >& mesh );

    template < index_t dimension >
    [[nodiscard]] AABBTree< dimension > create_aabb_tree(
        const EdgedCurve< dimension >& mesh );

    [[nodiscard]] AABBTree< 3 > create_aabb_tree( const SolidMesh< 3 >& mesh );
} // namespace quarn
