/*
 * Stores a polygonal surface in flat arrays: vertices_ holds every polygon's corners back to back,
 * offsets_ marks where each polygon starts, and adjacents_ runs parallel to vertices_ with one
 * neighbour polygon per edge. A per-vertex attribute records one polygon corner for each vertex,
 * and the neighbourhood queries start from that corner. Corner and edge numbering share one rule:
 * edge e joins corner e to corner e + 1, wrapping to 0. An optional SurfaceEdges table is built on
 * request and then kept up to date by the builder.
 */
#include <corvane/mesh/surface_mesh.hpp>

#include <algorithm>

#include <corvane/basic/corvane_exception.hpp>

#include "mesh_edges_impl.hpp"

namespace quarn
{
    // Linking is stored as a vertex attribute so it follows vertex creation and deletion. New
    // vertices get the default PolygonVertex, which is the same value the builder writes to
    // disassociate a vertex.
    template < index_t dimension >
    SurfaceMesh< dimension >::SurfaceMesh()
        : MeshPoints< dimension > { vertex_attribute_manager() }
        , polygon_around_vertex_ { vertex_attribute_manager()
                                       .template find_or_create_attribute<
                                           VariableAttribute, PolygonVertex >(
                                           "polygon_around_vertex",
                                           PolygonVertex {},
                                           AttributeProperties {
                                               false, false, false } ) }
        , polygon_attributes_ { std::make_unique< AttributeManager >() }
    {
    }

    template < index_t dimension >
    SurfaceMesh< dimension >::SurfaceMesh( SurfaceMesh&& ) noexcept = default;
    template < index_t dimension >
    SurfaceMesh< dimension >& SurfaceMesh< dimension >::operator=(
        SurfaceMesh&& ) noexcept = default;
    template < index_t dimension >
    SurfaceMesh< dimension >::~SurfaceMesh() = default;

    template < index_t dimension >
    PolygonVertices SurfaceMesh< dimension >::polygon_vertices(
        index_t polygon ) const
    {
        // Polygon p's corners lie in the range from offsets_[p] up to, but not including,
        // offsets_[p + 1].
        return PolygonVertices( vertices_.begin() + offsets_[polygon],
            vertices_.begin() + offsets_[polygon + 1] );
    }

    template < index_t dimension >
    EdgeVertices SurfaceMesh< dimension >::polygon_edge_vertices(
        const PolygonEdge& edge ) const
    {
        const auto nb = nb_polygon_vertices( edge.polygon_id );
        // Example: in a triangle, edge 2 runs from corner 2 to corner (2 + 1) % 3 = 0.
        return { polygon_vertex( { edge.polygon_id, edge.edge_id } ),
            polygon_vertex( { edge.polygon_id,
                static_cast< local_index_t >( ( edge.edge_id + 1 ) % nb ) } ) };
    }

    template < index_t dimension >
    std::optional< local_index_t > SurfaceMesh< dimension >::vertex_in_polygon(
        index_t polygon, index_t vertex ) const
    {
        // A linear scan that returns the first corner holding the vertex; a vertex repeated in the
        // polygon yields its lowest corner.
        for ( local_index_t v = 0; v < nb_polygon_vertices( polygon ); ++v )
        {
            if ( polygon_vertex( { polygon, v } ) == vertex )
            {
                return v;
            }
        }
        return std::nullopt;
    }

    template < index_t dimension >
    AttributeManager&
    SurfaceMesh< dimension >::polygon_attribute_manager() const
    {
        return *polygon_attributes_;
    }

    template < index_t dimension >
    std::optional< index_t > SurfaceMesh< dimension >::polygon_adjacent(
        const PolygonEdge& edge ) const
    {
        // The adjacency of an edge sits at the same flat position as the corner that starts the
        // edge.
        const auto adjacent
            = adjacents_[offsets_[edge.polygon_id] + edge.edge_id];
        if ( adjacent == NO_ID )
        {
            return std::nullopt;
        }
        return adjacent;
    }

    template < index_t dimension >
    std::optional< PolygonEdge >
    SurfaceMesh< dimension >::polygon_adjacent_edge(
        const PolygonEdge& edge ) const
    {
        const auto adjacent = polygon_adjacent( edge );
        if ( !adjacent )
        {
            return std::nullopt;
        }
        const auto vertices = polygon_edge_vertices( edge );
        for ( local_index_t e = 0; e < nb_polygon_vertices( adjacent.value() );
              ++e )
        {
            // The neighbour's matching edge may run in either direction, so both orders are
            // compared. If no edge of the neighbour has these endpoints, the result is empty.
            const auto other = polygon_edge_vertices( { adjacent.value(), e } );
            if ( ( other[0] == vertices[0] && other[1] == vertices[1] )
                || ( other[0] == vertices[1] && other[1] == vertices[0] ) )
            {
                return PolygonEdge { adjacent.value(), e };
            }
        }
        return std::nullopt;
    }

    template < index_t dimension >
    bool SurfaceMesh< dimension >::is_vertex_isolated( index_t vertex ) const
    {
        return polygon_around_vertex( vertex ).polygon_id == NO_ID;
    }

    template < index_t dimension >
    PolygonsAroundVertex SurfaceMesh< dimension >::polygons_around_vertex(
        index_t vertex ) const
    {
        // Grows outward from the stored polygon, crossing only adjacency links on edges that touch
        // the vertex. Polygons that share the vertex but are not reached through such links are
        // not returned.
        PolygonsAroundVertex result;
        const auto start = polygon_around_vertex( vertex ).polygon_id;
        if ( start == NO_ID )
        {
            return result;
        }
        result.push_back( start );
        for ( std::size_t next = 0; next < result.size(); ++next )
        {
            const auto polygon = result[next];
            const auto nb = nb_polygon_vertices( polygon );
            for ( local_index_t e = 0; e < nb; ++e )
            {
                const auto edge = polygon_edge_vertices( { polygon, e } );
                if ( edge[0] != vertex && edge[1] != vertex )
                {
                    continue;
                }
                const auto adjacent = polygon_adjacent( { polygon, e } );
                // The std::find keeps each polygon once, at a cost linear in the current result
                // size.
                if ( adjacent
                    && std::find( result.begin(), result.end(), *adjacent )
                        == result.end() )
                {
                    result.push_back( *adjacent );
                }
            }
        }
        return result;
    }

    template < index_t dimension >
    bool SurfaceMesh< dimension >::is_vertex_on_border( index_t vertex ) const
    {
        // Returns true at the first incident edge of a reachable polygon that is_edge_on_border
        // accepts.
        for ( const auto polygon : polygons_around_vertex( vertex ) )
        {
            for ( local_index_t e = 0; e < nb_polygon_vertices( polygon ); ++e )
            {
                const auto edge = polygon_edge_vertices( { polygon, e } );
                if ( ( edge[0] == vertex || edge[1] == vertex )
                    && is_edge_on_border( { polygon, e } ) )
                {
                    return true;
                }
            }
        }
        return false;
    }

    template < index_t dimension >
    Point< dimension > SurfaceMesh< dimension >::polygon_barycenter(
        index_t polygon ) const
    {
        Point< dimension > sum;
        const auto nb = nb_polygon_vertices( polygon );
        for ( local_index_t v = 0; v < nb; ++v )
        {
            sum += point( polygon_vertex( { polygon, v } ) );
        }
        // A plain average of the corners, not an area-weighted centroid.
        return sum / static_cast< double >( nb );
    }

    template < index_t dimension >
    double SurfaceMesh< dimension >::polygon_area( index_t polygon ) const
    {
        // Fan from vertex 0: twice the vector area, whose length is twice the
        // area of a planar polygon.
        const auto& origin = point( polygon_vertex( { polygon, 0 } ) );
        // Sides are copied axis by axis into 3D vectors, so a 2D mesh leaves z at zero and every
        // cross product points along z.
        Vector< 3 > sum;
        for ( local_index_t v = 1; v + 1 < nb_polygon_vertices( polygon ); ++v )
        {
            Vector< 3 > side0;
            Vector< 3 > side1;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                side0.set_value( axis,
                    point( polygon_vertex( { polygon, v } ) ).value( axis )
                        - origin.value( axis ) );
                side1.set_value( axis,
                    point( polygon_vertex( { polygon,
                               static_cast< local_index_t >( v + 1 ) } ) )
                            .value( axis )
                        - origin.value( axis ) );
            }
            sum += side0.cross( side1 );
        }
        // Example: a unit square 0,1,2,3 fans into triangles (0,1,2) and (0,2,3); each cross
        // product has length 1, the sum has length 2, and the area is 1.
        return sum.length() / 2.;
    }

    template < index_t dimension >
    std::optional< Vector< 3 > > SurfaceMesh< dimension >::polygon_normal(
        index_t polygon ) const requires( dimension == 3 )
    {
        const auto& origin = point( polygon_vertex( { polygon, 0 } ) );
        Vector< 3 > normal;
        for ( local_index_t v = 1; v + 1 < nb_polygon_vertices( polygon ); ++v )
        {
            const Vector< 3 > side0 { origin,
                point( polygon_vertex( { polygon, v } ) ) };
            const Vector< 3 > side1 { origin,
                point( polygon_vertex(
                    { polygon, static_cast< local_index_t >( v + 1 ) } ) ) };
            normal += side0.cross( side1 );
        }
        // Degenerate polygons, such as collinear corners, have a summed cross product near zero
        // and yield no normal instead of a division by that length.
        if ( normal.length() <= 1e-30 )
        {
            return std::nullopt;
        }
        return normal.normalize();
    }

    template < index_t dimension >
    std::optional< Vector< 3 > >
    SurfaceMesh< dimension >::polygon_vertex_normal( index_t vertex ) const
        requires( dimension == 3 )
    {
        Vector< 3 > sum;
        // Unit normals of the surrounding polygons are summed with equal weight, whatever their
        // areas. Polygons without a normal are skipped.
        for ( const auto polygon : polygons_around_vertex( vertex ) )
        {
            if ( const auto normal = polygon_normal( polygon ) )
            {
                sum += *normal;
            }
        }
        if ( sum.length() <= 1e-30 )
        {
            return std::nullopt;
        }
        return sum.normalize();
    }

    template < index_t dimension >
    void SurfaceMesh< dimension >::enable_edges() const
    {
        if ( edges_ )
        {
            return;
        }
        // Edges are built in a local object and moved in only after sync_attributes, so an
        // exception leaves edges disabled. The early return above makes repeated calls cheap.
        auto edges = std::make_unique< SurfaceEdges >();
        for ( index_t polygon = 0; polygon < nb_polygons(); ++polygon )
        {
            for ( local_index_t e = 0; e < nb_polygon_vertices( polygon ); ++e )
            {
                edges->impl().add_use(
                    polygon_edge_vertices( { polygon, e } ) );
            }
        }
        edges->impl().sync_attributes();
        edges_ = std::move( edges );
    }

    template < index_t dimension >
    void SurfaceMesh< dimension >::disable_edges() const
    {
        edges_.reset();
    }

    template < index_t dimension >
    bool SurfaceMesh< dimension >::are_edges_enabled() const
    {
        return static_cast< bool >( edges_ );
    }

    template < index_t dimension >
    const SurfaceEdges& SurfaceMesh< dimension >::edges() const
    {
        if ( !edges_ )
        {
            // Callers must call enable_edges first.
            throw CorvaneException {
                "[SurfaceMesh::edges] Edges are not enabled."
            };
        }
        return *edges_;
    }

    template class SurfaceMesh< 2 >;
    template class SurfaceMesh< 3 >;
} // namespace quarn
