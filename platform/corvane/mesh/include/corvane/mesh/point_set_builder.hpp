/*
 * Builds a PointSet. VertexSetBuilder creates the vertices, and MeshPointsBuilder sets their
 * positions in the mesh's "points" attribute.
 */
#pragma once

#include <memory>

#include <corvane/mesh/mesh_points_builder.hpp>
#include <corvane/mesh/point_set.hpp>
#include <corvane/mesh/vertex_set_builder.hpp>

namespace quarn
{
    template < index_t dimension >
    class PointSetBuilder : public VertexSetBuilder,
                            public MeshPointsBuilder< dimension >
    {
    public:
        explicit PointSetBuilder( PointSet< dimension >& mesh );

        [[nodiscard]] static std::unique_ptr< PointSetBuilder > create(
            PointSet< dimension >& mesh );
    };

    // Both 2D and 3D point sets are instantiated.
    extern template class PointSetBuilder< 2 >;
    extern template class PointSetBuilder< 3 >;
} // namespace quarn
