#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/attribute_manager.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/mesh_edges.hpp>
#include <corvane/mesh/mesh_element.hpp>
#include <corvane/mesh/mesh_points.hpp>
#include <corvane/mesh/vertex_set.hpp>

namespace quarn
{
    template < index_t dimension >
    class SurfaceMeshBuilder;

    // A mesh of polygons. Polygon edge e goes from local vertex e to the next
    // one; each polygon edge has one adjacency. Each vertex is associated
    // with one polygon that uses it (none: isolated); the queries around a
    // vertex start there and walk through edge adjacencies.
    template < index_t dimension >
    class SurfaceMesh : public VertexSet, public MeshPoints< dimension >
    {
        friend class SurfaceMeshBuilder< dimension >;

    public:
        SurfaceMesh( SurfaceMesh&& ) noexcept;
        SurfaceMesh& operator=( SurfaceMesh&& ) noexcept;
        ~SurfaceMesh() override;

        [[nodiscard]] virtual std::string_view type_name() const = 0;

        using MeshPoints< dimension >::point;
        using MeshPoints< dimension >::bounding_box;

        [[nodiscard]] index_t nb_polygons() const
        {
            return static_cast< index_t >( offsets_.size() - 1 );
        }
        [[nodiscard]] local_index_t nb_polygon_vertices( index_t polygon ) const
        {
            return static_cast< local_index_t >(
                offsets_[polygon + 1] - offsets_[polygon] );
        }
        [[nodiscard]] index_t polygon_vertex(
            const PolygonVertex& polygon_vertex ) const
        {
            return vertices_[offsets_[polygon_vertex.polygon_id]
                + polygon_vertex.vertex_id];
        }
        [[nodiscard]] PolygonVertices polygon_vertices( index_t polygon ) const;
        [[nodiscard]] EdgeVertices polygon_edge_vertices(
            const PolygonEdge& edge ) const;
        [[nodiscard]] std::optional< local_index_t > vertex_in_polygon(
            index_t polygon, index_t vertex ) const;
        [[nodiscard]] AttributeManager& polygon_attribute_manager() const;

        [[nodiscard]] std::optional< index_t > polygon_adjacent(
            const PolygonEdge& edge ) const;
        // The neighbour's edge joining the same two vertices.
        [[nodiscard]] std::optional< PolygonEdge > polygon_adjacent_edge(
            const PolygonEdge& edge ) const;
        [[nodiscard]] bool is_edge_on_border( const PolygonEdge& edge ) const
        {
            return !polygon_adjacent( edge );
        }

        [[nodiscard]] const PolygonVertex& polygon_around_vertex(
            index_t vertex ) const
        {
            return polygon_around_vertex_->value( vertex );
        }
        [[nodiscard]] bool is_vertex_isolated( index_t vertex ) const;
        [[nodiscard]] PolygonsAroundVertex polygons_around_vertex(
            index_t vertex ) const;
        [[nodiscard]] bool is_vertex_on_border( index_t vertex ) const;

        [[nodiscard]] Point< dimension > polygon_barycenter(
            index_t polygon ) const;
        [[nodiscard]] double polygon_area( index_t polygon ) const;
        // Unit normal by the right-hand rule over the vertex order; empty for
        // a polygon without area.
        [[nodiscard]] std::optional< Vector< 3 > > polygon_normal(
            index_t polygon ) const requires( dimension == 3 );
        // The normalised sum of the unit normals of the polygons around the
        // vertex; empty for an isolated vertex or a vanishing sum.
        [[nodiscard]] std::optional< Vector< 3 > > polygon_vertex_normal(
            index_t vertex ) const requires( dimension == 3 );

        void enable_edges() const;
        void disable_edges() const;
        [[nodiscard]] bool are_edges_enabled() const;
        [[nodiscard]] const SurfaceEdges& edges() const;

    protected:
        SurfaceMesh();

    private:
        std::shared_ptr< VariableAttribute< PolygonVertex > >
            polygon_around_vertex_;
        std::unique_ptr< AttributeManager > polygon_attributes_;
        std::vector< index_t > offsets_ { 0 };
        std::vector< index_t > vertices_;
        std::vector< index_t > adjacents_;
        mutable std::unique_ptr< SurfaceEdges > edges_;
    };

    extern template class SurfaceMesh< 2 >;
    extern template class SurfaceMesh< 3 >;
} // namespace quarn
