/*
 * Declares EdgedCurve, a mesh that takes its edges and their vertex indices from Graph and its
 * vertex points from MeshPoints, so one vertex index serves both. The using-declarations take
 * point and bounding_box from MeshPoints. Only the 2D and 3D versions are instantiated, as the
 * extern templates declare.
 */
#pragma once

#include <memory>
#include <string_view>

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/segment.hpp>
#include <corvane/mesh/graph.hpp>
#include <corvane/mesh/mesh_points.hpp>

namespace quarn
{
    // A graph whose vertices have points: polylines and networks of lines.
    template < index_t dimension >
    class EdgedCurve : public Graph, public MeshPoints< dimension >
    {
    public:
        EdgedCurve();
        EdgedCurve( EdgedCurve&& ) noexcept;
        EdgedCurve& operator=( EdgedCurve&& ) noexcept;
        ~EdgedCurve() override;

        [[nodiscard]] static std::unique_ptr< EdgedCurve > create();
        [[nodiscard]] static std::string_view type_name_static();
        // Overrides Graph's virtual type_name, so a curve reached through a Graph reference still
        // reports its own type.
        [[nodiscard]] std::string_view type_name() const override;

        using MeshPoints< dimension >::point;
        using MeshPoints< dimension >::bounding_box;

        // Edge geometry is queried by edge index, the same index Graph uses for edge_vertices.
        [[nodiscard]] Segment< dimension > segment( index_t edge ) const;
        [[nodiscard]] double edge_length( index_t edge ) const;
        [[nodiscard]] Point< dimension > edge_barycenter( index_t edge ) const;
    };

    extern template class EdgedCurve< 2 >;
    extern template class EdgedCurve< 3 >;
} // namespace quarn
