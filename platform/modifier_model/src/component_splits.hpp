#pragma once

#include <absl/container/flat_hash_set.h>
#include <absl/types/span.h>

#include <corvane/geometry/point.hpp>
#include <corvane/mesh/edged_curve.hpp>
#include <corvane/mesh/edged_curve_builder.hpp>
#include <corvane/mesh/surface_mesh.hpp>
#include <corvane/mesh/surface_mesh_builder.hpp>
#include <corvane/mesh/tetrahedral_solid_builder.hpp>

#include <quarn/common/modifier_model/brep_geometric_modifier.hpp>

#include "vertex_incidence.hpp"

namespace quarn::detail
{
    // Each split below inserts one new vertex at `point` into a set of
    // simplices that all hold the `shared` vertices (an edge, a facet or a
    // whole tetrahedron): every parent gives one child per shared vertex,
    // the parent with that vertex replaced by the new one. The returned
    // record leaves the component identifier to the caller.

    // Tetrahedra: parents turn inactive and are detached from their
    // neighbours; children are appended; facet adjacencies and the vertex
    // associations are repaired around them.
    BRepGeometricModifier::ComponentSplit split_tetrahedra(
        const SolidMesh< 3 >& mesh, TetrahedralSolidBuilder< 3 >& builder,
        VertexIncidence& incidence, absl::flat_hash_set< index_t >& inactive,
        absl::Span< const index_t > tetrahedra,
        absl::Span< const index_t > shared, const Point< 3 >& point );

    // Triangles: each parent keeps its index as its last child.
    BRepGeometricModifier::ComponentSplit split_triangles(
        const SurfaceMesh< 3 >& mesh, SurfaceMeshBuilder< 3 >& builder,
        VertexIncidence& incidence, absl::Span< const index_t > triangles,
        absl::Span< const index_t > shared, const Point< 3 >& point );

    // Segments of a line: each keeps its index as the part from its first
    // vertex, so the line keeps its direction.
    BRepGeometricModifier::ComponentSplit split_segments(
        const EdgedCurve< 3 >& mesh, EdgedCurveBuilder< 3 >& builder,
        absl::Span< const index_t > segments, const Point< 3 >& point );
} // namespace quarn::detail
