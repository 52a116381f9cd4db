#pragma once

#include <absl/container/flat_hash_map.h>

#include <corvane/basic/uuid.hpp>
#include <corvane/geometry/aabb_tree.hpp>
#include <corvane/model/brep.hpp>

namespace quarn
{
    // One bounding-box tree per component mesh, keyed by the component's
    // identifier: element i of a surface's tree is polygon i of its mesh
    // (query it with DistanceToTriangle), element i of a line's tree is
    // edge i (DistanceToEdge). The trees are snapshots: rebuild them after
    // the meshes change.
    [[nodiscard]] absl::flat_hash_map< uuid, AABBTree< 3 > >
    create_surface_meshes_aabb_trees( const BRep& brep );

    [[nodiscard]] absl::flat_hash_map< uuid, AABBTree< 3 > >
    create_line_meshes_aabb_trees( const BRep& brep );
} // namespace quarn
