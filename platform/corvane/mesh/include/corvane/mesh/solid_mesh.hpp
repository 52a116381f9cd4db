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
#include <corvane/mesh/solid_facets.hpp>
#include <corvane/mesh/vertex_set.hpp>

namespace quarn
{
    template < index_t dimension >
    class SolidMeshBuilder;

    // A volume mesh: vertices with points, polyhedra given by their vertices,
    // and one adjacency per polyhedron facet. Tetrahedra and hexahedra follow
    // fixed local tables:
    //
    //   tetrahedron  facet f is opposite vertex f:
    //                f0 = (1 2 3)  f1 = (0 3 2)  f2 = (0 1 3)  f3 = (0 2 1)
    //                edges (0 1) (0 2) (0 3) (1 2) (1 3) (2 3)
    //   hexahedron   vertices 0 1 2 3 turn around the bottom face, 4 5 6 7
    //                above them in the same order (vertex k + 4 above k):
    //                f0 = (0 3 2 1) bottom  f1 = (4 5 6 7) top
    //                f2 = (0 1 5 4)  f3 = (1 2 6 5)  f4 = (2 3 7 6)
    //                f5 = (3 0 4 7)
    //                edges (0 1) (1 2) (2 3) (3 0) (4 5) (5 6) (6 7) (7 4)
    //                      (0 4) (1 5) (2 6) (3 7)
    //   prism        triangle 0 1 2 at the bottom, 3 4 5 above it (vertex
    //                k + 3 above k):
    //                f0 = (0 2 1) bottom  f1 = (3 4 5) top
    //                f2 = (0 1 4 3)  f3 = (1 2 5 4)  f4 = (2 0 3 5)
    //                edges (0 1) (1 2) (2 0) (3 4) (4 5) (5 3) (0 3) (1 4)
    //                      (2 5)
    //   pyramid      quadrangle 0 1 2 3 at the base, apex 4:
    //                f0 = (0 3 2 1) base  f1 = (0 1 4)  f2 = (1 2 4)
    //                f3 = (2 3 4)  f4 = (3 0 4)
    //                edges (0 1) (1 2) (2 3) (3 0) (0 4) (1 4) (2 4) (3 4)
    // These are gmsh's vertex orders for its element types 4 to 7.
    //
    // A polyhedron is positively oriented when its vertices 1, 2, 3 (a
    // tetrahedron, a prism) or 1, 3, 4 seen from vertex 0 (a hexahedron, a
    // pyramid: the axes 0->1, 0->3, 0->4) form a right-handed frame. The facets of a positively
    // oriented polyhedron then turn counter-clockwise seen from outside, so
    // polyhedron_facet_normal points outward.
    //
    // Each vertex is associated with one polyhedron that uses it (a vertex
    // with none is isolated); the queries around a vertex start there and
    // walk through facet adjacencies, so they need the adjacencies computed.
    template < index_t dimension >
    class SolidMesh : public VertexSet, public MeshPoints< dimension >
    {
        friend class SolidMeshBuilder< dimension >;

    public:
        SolidMesh( SolidMesh&& ) noexcept;
        SolidMesh& operator=( SolidMesh&& ) noexcept;
        ~SolidMesh() override;

        [[nodiscard]] virtual std::string_view type_name() const = 0;

        using MeshPoints< dimension >::point;
        using MeshPoints< dimension >::bounding_box;

        [[nodiscard]] index_t nb_polyhedra() const
        {
            return nb_polyhedra_;
        }
        [[nodiscard]] virtual PolyhedronType polyhedron_type(
            index_t polyhedron ) const = 0;
        [[nodiscard]] local_index_t nb_polyhedron_vertices(
            index_t polyhedron ) const;
        [[nodiscard]] local_index_t nb_polyhedron_facets(
            index_t polyhedron ) const;
        [[nodiscard]] local_index_t nb_polyhedron_facet_vertices(
            const PolyhedronFacet& facet ) const;
        [[nodiscard]] AttributeManager& polyhedron_attribute_manager() const;

        // Vertices of polyhedra.
        [[nodiscard]] index_t polyhedron_vertex(
            const PolyhedronVertex& vertex ) const
        {
            return vertices_[vertex_offset( vertex.polyhedron_id )
                + vertex.vertex_id];
        }
        [[nodiscard]] PolyhedronVertices polyhedron_vertices(
            index_t polyhedron ) const;
        // The local index of `vertex` in the polyhedron, if it is one of its
        // vertices.
        [[nodiscard]] std::optional< local_index_t > vertex_in_polyhedron(
            index_t polyhedron, index_t vertex ) const;

        // Facets of polyhedra, their vertices in the local table's order.
        [[nodiscard]] local_index_t polyhedron_facet_vertex_id(
            const PolyhedronFacetVertex& facet_vertex ) const;
        [[nodiscard]] index_t polyhedron_facet_vertex(
            const PolyhedronFacetVertex& facet_vertex ) const;
        [[nodiscard]] PolyhedronFacetVertices polyhedron_facet_vertices(
            const PolyhedronFacet& facet ) const;
        [[nodiscard]] PolyhedronFacetsVertices polyhedron_facets_vertices(
            index_t polyhedron ) const;
        [[nodiscard]] PolyhedronEdgesVertices polyhedron_edges_vertices(
            index_t polyhedron ) const;
        // The facet of `polyhedron` made of exactly these vertices (any
        // order).
        [[nodiscard]] std::optional< PolyhedronFacet >
        polyhedron_facet_from_vertices(
            const PolyhedronFacetVertices& vertices, index_t polyhedron ) const;
        // The same, searched among the polyhedra around the first vertex.
        [[nodiscard]] std::optional< PolyhedronFacet >
        polyhedron_facet_from_vertices(
            const PolyhedronFacetVertices& vertices ) const;
        // A facet edge of `polyhedron` joining the two vertices (either
        // order); the first found in facet order.
        [[nodiscard]] std::optional< PolyhedronFacetEdge >
        polyhedron_facet_edge_from_vertices(
            const EdgeVertices& vertices, index_t polyhedron ) const;

        // Adjacency across facets.
        [[nodiscard]] std::optional< index_t > polyhedron_adjacent(
            const PolyhedronFacet& facet ) const
        {
            const auto adjacent = adjacents_[facet_offset( facet.polyhedron_id )
                + facet.facet_id];
            if ( adjacent == NO_ID )
            {
                return std::nullopt;
            }
            return adjacent;
        }
        // The neighbour across the facet and the neighbour's own local facet
        // with the same vertices.
        [[nodiscard]] std::optional< PolyhedronFacet >
        polyhedron_adjacent_facet( const PolyhedronFacet& facet ) const;
        [[nodiscard]] bool is_polyhedron_facet_on_border(
            const PolyhedronFacet& facet ) const
        {
            return !polyhedron_adjacent( facet );
        }

        // Around vertices and edges.
        [[nodiscard]] const PolyhedronVertex& polyhedron_around_vertex(
            index_t vertex ) const
        {
            return polyhedron_around_vertex_->value( vertex );
        }
        [[nodiscard]] bool is_vertex_isolated( index_t vertex ) const;
        // Every polyhedron reachable from the associated one through facets
        // sharing the vertex; empty for an isolated vertex.
        [[nodiscard]] PolyhedraAroundVertex polyhedra_around_vertex(
            index_t vertex ) const;
        [[nodiscard]] PolyhedraAroundEdge polyhedra_around_edge(
            const EdgeVertices& vertices ) const;
        // The vertices joined to `vertex` by a polyhedron edge, each once.
        [[nodiscard]] VerticesAroundVertex vertices_around_vertex(
            index_t vertex ) const;
        // On a border facet of some polyhedron around it.
        [[nodiscard]] bool is_vertex_on_border( index_t vertex ) const;

        // Geometry.
        [[nodiscard]] Point< dimension > polyhedron_barycenter(
            index_t polyhedron ) const;
        [[nodiscard]] Point< dimension > polyhedron_facet_barycenter(
            const PolyhedronFacet& facet ) const;
        [[nodiscard]] Point< dimension > edge_barycenter(
            const EdgeVertices& vertices ) const;
        [[nodiscard]] Point< dimension > facet_barycenter(
            const PolyhedronFacetVertices& vertices ) const;
        // Unit normal by the right-hand rule over the facet's vertex order
        // (outward for a positively oriented polyhedron); empty for a facet
        // without area.
        [[nodiscard]] std::optional< Vector< dimension > >
        polyhedron_facet_normal( const PolyhedronFacet& facet ) const;
        [[nodiscard]] double polyhedron_volume( index_t polyhedron ) const;

        // Distinct edges and facets, built on demand and then kept in step
        // by the builders. Enabling only adds derived data, hence const.
        void enable_edges() const;
        void disable_edges() const;
        [[nodiscard]] bool are_edges_enabled() const;
        // Enabled edges; calling it on a solid without them is an error.
        [[nodiscard]] const SolidEdges& edges() const;
        void enable_facets() const;
        void disable_facets() const;
        [[nodiscard]] bool are_facets_enabled() const;
        [[nodiscard]] const SolidFacets& facets() const;

    protected:
        SolidMesh();

        // Where a polyhedron's vertices and facet adjacencies start in the
        // flat arrays.
        [[nodiscard]] virtual index_t vertex_offset(
            index_t polyhedron ) const = 0;
        [[nodiscard]] virtual index_t facet_offset(
            index_t polyhedron ) const = 0;
        // Records the layout of one more polyhedron.
        virtual void append_layout( PolyhedronType type ) = 0;
        // Drops the layout of the flagged polyhedra, keeping the others in
        // order.
        virtual void compact_layout( const std::vector< bool >& to_delete ) = 0;
        virtual void reserve_layout( index_t nb_polyhedra ) = 0;

    private:
        std::shared_ptr< VariableAttribute< PolyhedronVertex > >
            polyhedron_around_vertex_;
        std::unique_ptr< AttributeManager > polyhedron_attributes_;
        std::vector< index_t > vertices_;
        std::vector< index_t > adjacents_;
        index_t nb_polyhedra_ { 0 };
        mutable std::unique_ptr< SolidEdges > edges_;
        mutable std::unique_ptr< SolidFacets > facets_;
    };

    extern template class SolidMesh< 3 >;
} // namespace quarn
