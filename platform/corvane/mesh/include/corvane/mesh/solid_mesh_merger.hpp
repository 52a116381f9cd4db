#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <absl/container/inlined_vector.h>
#include <absl/types/span.h>

#include <corvane/geometry/frame.hpp>
#include <corvane/mesh/hybrid_solid.hpp>
#include <corvane/mesh/solid_mesh.hpp>

namespace quarn
{
    // Merges one or several solids into one hybrid solid whose coinciding
    // vertices are fused. Every input polyhedron gives one output
    // polyhedron, in input order (mesh after mesh), even when it becomes
    // degenerate or duplicates another; adjacencies are left to compute.
    template < index_t dimension >
    class SolidMeshMerger
    {
    public:
        struct MeshElement
        {
            [[nodiscard]] bool operator==( const MeshElement& ) const = default;

            index_t mesh_id { NO_ID };
            index_t element_id { NO_ID };
        };
        using Origins = absl::InlinedVector< MeshElement, 1 >;

        // The meshes must outlive the merger.
        explicit SolidMeshMerger( absl::Span<
            const std::reference_wrapper< const SolidMesh< dimension > > >
                meshes );
        SolidMeshMerger( SolidMeshMerger&& ) noexcept;
        SolidMeshMerger& operator=( SolidMeshMerger&& ) noexcept;
        ~SolidMeshMerger();

        // Vertices at distance at most `epsilon` are fused.
        [[nodiscard]] std::unique_ptr< HybridSolid< dimension > > merge(
            double epsilon );
        // Vertices within the tolerance of `frame` (anisotropic distance at
        // most 1, each frame axis giving the tolerance along it) are fused.
        [[nodiscard]] std::unique_ptr< HybridSolid< dimension > > merge(
            const Frame< dimension >& frame );

        // Of the last merge: the input polyhedra behind an output polyhedron,
        // the input vertices fused into an output vertex, and the output
        // vertex of an input vertex.
        [[nodiscard]] const Origins& polyhedron_origins(
            index_t polyhedron ) const;
        [[nodiscard]] const Origins& vertex_origins( index_t vertex ) const;
        [[nodiscard]] index_t vertex_in_merged(
            index_t mesh_id, index_t vertex ) const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };

    extern template class SolidMeshMerger< 3 >;
} // namespace quarn
