#pragma once

#include <memory>

#include <corvane/mesh/mesh_points.hpp>
#include <corvane/mesh/vertex_set.hpp>

namespace quarn
{
    // Vertices with positions and nothing else. Positions are a vertex
    // attribute, so they follow vertex deletion like any other attribute.
    template < index_t dimension >
    class PointSet : public VertexSet, public MeshPoints< dimension >
    {
    public:
        PointSet();
        PointSet( PointSet&& ) noexcept = default;
        PointSet& operator=( PointSet&& ) noexcept = default;
        ~PointSet() override;

        [[nodiscard]] static std::unique_ptr< PointSet > create();

        using MeshPoints< dimension >::point;
        using MeshPoints< dimension >::bounding_box;
    };

    extern template class PointSet< 2 >;
    extern template class PointSet< 3 >;
} // namespace quarn
