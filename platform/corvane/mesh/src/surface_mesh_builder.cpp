/*
 * Edits the flat polygon arrays of a SurfaceMesh while keeping its derived state consistent: the
 * per-vertex polygon link, per-polygon attributes and, when enabled, the edge table, which counts
 * one use per polygon edge. create picks a concrete builder from the mesh's dynamic type.
 * Adjacency is either set edge by edge or recomputed for the whole mesh from shared vertex pairs.
 * Deletions compact the arrays, remap adjacency and vertex links through the returned old-to-new
 * mapping, and deleting vertices first removes every polygon that uses them.
 */
#include <corvane/mesh/surface_mesh_builder.hpp>

#include <algorithm>

#include <absl/container/flat_hash_map.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/mesh/polygonal_surface.hpp>
#include <corvane/mesh/polygonal_surface_builder.hpp>
#include <corvane/mesh/triangulated_surface.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>

#include "mesh_edges_impl.hpp"

namespace quarn
{
    template < index_t dimension >
    SurfaceMeshBuilder< dimension >::SurfaceMeshBuilder(
        SurfaceMesh< dimension >& mesh )
        : VertexSetBuilder { mesh }
        , MeshPointsBuilder< dimension > { *this, mesh }
        , mesh_( mesh )
    {
    }

    template < index_t dimension >
    std::unique_ptr< SurfaceMeshBuilder< dimension > >
    SurfaceMeshBuilder< dimension >::create( SurfaceMesh< dimension >& mesh )
    {
        // TriangulatedSurface is tested before PolygonalSurface. Any other surface type throws.
        if ( auto* triangulated
            = dynamic_cast< TriangulatedSurface< dimension >* >( &mesh ) )
        {
            return TriangulatedSurfaceBuilder< dimension >::create(
                *triangulated );
        }
        if ( auto* polygonal
            = dynamic_cast< PolygonalSurface< dimension >* >( &mesh ) )
        {
            return PolygonalSurfaceBuilder< dimension >::create( *polygonal );
        }
        throw CorvaneException { "[SurfaceMeshBuilder::create] No builder for "
                                 "surfaces of type ",
            mesh.type_name(), "." };
    }

    template < index_t dimension >
    index_t SurfaceMeshBuilder< dimension >::create_polygon_with(
        absl::Span< const index_t > vertices )
    {
        // The upper bound comes from NO_LID, since local corner ids must fit in local_index_t.
        if ( vertices.size() < 3 || vertices.size() > NO_LID )
        {
            throw CorvaneException { "[SurfaceMeshBuilder::create_polygon] A "
                                     "polygon needs 3 to 254 vertices, got ",
                vertices.size(), "." };
        }
        const auto polygon = mesh_.nb_polygons();
        // Appends the corners, one unset adjacency per edge, and a new end offset. offsets_
        // therefore keeps one more entry than there are polygons, starting at 0 as delete_polygons
        // rebuilds it.
        mesh_.vertices_.insert(
            mesh_.vertices_.end(), vertices.begin(), vertices.end() );
        mesh_.adjacents_.insert(
            mesh_.adjacents_.end(), vertices.size(), NO_ID );
        mesh_.offsets_.push_back(
            static_cast< index_t >( mesh_.vertices_.size() ) );
        mesh_.polygon_attributes_->resize( mesh_.nb_polygons() );
        // Only vertices that were isolated are linked, so an existing link to an earlier polygon
        // is kept.
        for ( local_index_t v = 0; v < vertices.size(); ++v )
        {
            if ( mesh_.is_vertex_isolated( vertices[v] ) )
            {
                mesh_.polygon_around_vertex_->set_value(
                    vertices[v], { polygon, v } );
            }
        }
        // The new polygon's edges are counted only when the edge table exists; otherwise
        // enable_edges will count them later.
        if ( mesh_.edges_ )
        {
            for ( local_index_t e = 0; e < vertices.size(); ++e )
            {
                mesh_.edges_->impl().add_use(
                    mesh_.polygon_edge_vertices( { polygon, e } ) );
            }
            mesh_.edges_->impl().sync_attributes();
        }
        return polygon;
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::set_polygon_vertex(
        const PolygonVertex& polygon_vertex, index_t vertex )
    {
        const auto polygon = polygon_vertex.polygon_id;
        const auto nb = mesh_.nb_polygon_vertices( polygon );
        // Changing one corner changes the two edges that meet at it. Example: in a quad, corner
        // 0's previous edge is (0 + 4 - 1) % 4 = 3.
        const auto previous = static_cast< local_index_t >(
            ( polygon_vertex.vertex_id + nb - 1 ) % nb );
        const PolygonEdge before { polygon, previous };
        const PolygonEdge after { polygon, polygon_vertex.vertex_id };
        // Uses are removed while the corner still holds the old vertex, so the endpoints match
        // what was counted.
        if ( mesh_.edges_ )
        {
            auto& edges = mesh_.edges_->impl();
            edges.remove_use( mesh_.polygon_edge_vertices( before ) );
            edges.remove_use( mesh_.polygon_edge_vertices( after ) );
        }
        const auto old = mesh_.polygon_vertex( polygon_vertex );
        mesh_.vertices_[mesh_.offsets_[polygon] + polygon_vertex.vertex_id]
            = vertex;
        // Only the polygon id is compared, so the old vertex is relinked even when its stored link
        // points to a different corner of this polygon.
        if ( mesh_.polygon_around_vertex( old ).polygon_id == polygon )
        {
            // Prefer another corner of the same polygon, then any polygon.
            if ( const auto again = mesh_.vertex_in_polygon( polygon, old ) )
            {
                mesh_.polygon_around_vertex_->set_value(
                    old, { polygon, again.value() } );
            }
            else
            {
                // The link is cleared before the scan, so a vertex found in no polygon ends up
                // isolated.
                mesh_.polygon_around_vertex_->set_value( old, {} );
                for ( index_t p = 0; p < mesh_.nb_polygons(); ++p )
                {
                    if ( const auto local = mesh_.vertex_in_polygon( p, old ) )
                    {
                        mesh_.polygon_around_vertex_->set_value(
                            old, { p, local.value() } );
                        break;
                    }
                }
            }
        }
        // The new vertex takes this corner only if it had no link.
        if ( mesh_.is_vertex_isolated( vertex ) )
        {
            mesh_.polygon_around_vertex_->set_value( vertex, polygon_vertex );
        }
        if ( mesh_.edges_ )
        {
            auto& edges = mesh_.edges_->impl();
            edges.add_use( mesh_.polygon_edge_vertices( before ) );
            edges.add_use( mesh_.polygon_edge_vertices( after ) );
            // Edges whose use count fell to zero through the earlier removals are dropped here.
            edges.remove_unused();
            edges.sync_attributes();
        }
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::set_polygon_adjacent(
        const PolygonEdge& edge, index_t adjacent )
    {
        // Writes one side only; the caller must set the reverse link on the neighbour.
        mesh_.adjacents_[mesh_.offsets_[edge.polygon_id] + edge.edge_id]
            = adjacent;
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::unset_polygon_adjacent(
        const PolygonEdge& edge )
    {
        set_polygon_adjacent( edge, NO_ID );
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::compute_polygon_adjacencies()
    {
        absl::flat_hash_map< EdgeVertices,
            absl::InlinedVector< PolygonEdge, 2 > >
            sharing;
        for ( index_t polygon = 0; polygon < mesh_.nb_polygons(); ++polygon )
        {
            for ( local_index_t e = 0; e < mesh_.nb_polygon_vertices( polygon );
                  ++e )
            {
                auto key = mesh_.polygon_edge_vertices( { polygon, e } );
                // Endpoints are sorted so both orientations of an edge share one key.
                if ( key[1] < key[0] )
                {
                    std::swap( key[0], key[1] );
                }
                sharing[key].push_back( { polygon, e } );
                // Every adjacency is reset first, so edges not paired below end up unset.
                unset_polygon_adjacent( { polygon, e } );
            }
        }
        for ( const auto& [key, edges] : sharing )
        {
            // Only edges shared by exactly two distinct polygons are linked; border edges, edges
            // used three or more times, and an edge repeated within one polygon stay unset.
            if ( edges.size() == 2
                && edges[0].polygon_id != edges[1].polygon_id )
            {
                set_polygon_adjacent( edges[0], edges[1].polygon_id );
                set_polygon_adjacent( edges[1], edges[0].polygon_id );
            }
        }
    }

    template < index_t dimension >
    std::vector< index_t > SurfaceMeshBuilder< dimension >::delete_polygons(
        const std::vector< bool >& to_delete )
    {
        const auto nb_polygons = mesh_.nb_polygons();
        // Deletion is read from mapping, where a deleted polygon maps to NO_ID, rather than from
        // to_delete directly.
        auto mapping = mapping_after_deletion( to_delete, nb_polygons );
        std::vector< bool > deleted( nb_polygons );
        bool any { false };
        for ( index_t p = 0; p < nb_polygons; ++p )
        {
            deleted[p] = mapping[p] == NO_ID;
            any = any || deleted[p];
        }
        // When nothing is deleted, the arrays are left untouched and the identity-like mapping is
        // returned.
        if ( !any )
        {
            return mapping;
        }
        std::vector< index_t > offsets { 0 };
        std::vector< index_t > vertices;
        std::vector< index_t > adjacents;
        for ( index_t p = 0; p < nb_polygons; ++p )
        {
            for ( local_index_t v = 0; v < mesh_.nb_polygon_vertices( p ); ++v )
            {
                if ( deleted[p] )
                {
                    // Edge uses of deleted polygons are released while their corners can still be
                    // read from the old arrays.
                    if ( mesh_.edges_ )
                    {
                        mesh_.edges_->impl().remove_use(
                            mesh_.polygon_edge_vertices( { p, v } ) );
                    }
                    continue;
                }
                vertices.push_back( mesh_.polygon_vertex( { p, v } ) );
                const auto adjacent = mesh_.adjacents_[mesh_.offsets_[p] + v];
                // Adjacencies are renumbered through mapping, so a neighbour that was deleted
                // becomes NO_ID.
                adjacents.push_back(
                    adjacent == NO_ID ? NO_ID : mapping[adjacent] );
            }
            if ( !deleted[p] )
            {
                offsets.push_back( static_cast< index_t >( vertices.size() ) );
            }
        }
        mesh_.offsets_ = std::move( offsets );
        mesh_.vertices_ = std::move( vertices );
        mesh_.adjacents_ = std::move( adjacents );
        mesh_.polygon_attributes_->delete_elements( deleted );

        // Links into deleted polygons are cleared and marked orphan. Surviving links are
        // renumbered, and the corner id is kept because surviving polygons keep their corner
        // order.
        std::vector< bool > orphan( mesh_.nb_vertices(), false );
        for ( index_t vertex = 0; vertex < mesh_.nb_vertices(); ++vertex )
        {
            const auto link = mesh_.polygon_around_vertex( vertex );
            if ( link.polygon_id == NO_ID )
            {
                continue;
            }
            if ( deleted[link.polygon_id] )
            {
                orphan[vertex] = true;
                mesh_.polygon_around_vertex_->set_value( vertex, {} );
            }
            else
            {
                mesh_.polygon_around_vertex_->set_value(
                    vertex, { mapping[link.polygon_id], link.vertex_id } );
            }
        }
        // Each orphan is relinked to the first surviving corner that uses it. Orphans not found in
        // any surviving polygon stay isolated.
        for ( index_t p = 0; p < mesh_.nb_polygons(); ++p )
        {
            for ( local_index_t v = 0; v < mesh_.nb_polygon_vertices( p ); ++v )
            {
                const auto vertex = mesh_.polygon_vertex( { p, v } );
                if ( orphan[vertex] )
                {
                    orphan[vertex] = false;
                    mesh_.polygon_around_vertex_->set_value( vertex, { p, v } );
                }
            }
        }
        if ( mesh_.edges_ )
        {
            mesh_.edges_->impl().remove_unused();
        }
        return mapping;
    }

    template < index_t dimension >
    std::vector< index_t > SurfaceMeshBuilder< dimension >::delete_vertices(
        const std::vector< bool >& to_delete )
    {
        // Vertex ids at or beyond to_delete's size are treated as kept.
        std::vector< bool > polygons( mesh_.nb_polygons(), false );
        for ( index_t p = 0; p < mesh_.nb_polygons(); ++p )
        {
            for ( local_index_t v = 0; v < mesh_.nb_polygon_vertices( p ); ++v )
            {
                const auto vertex = mesh_.polygon_vertex( { p, v } );
                polygons[p] = polygons[p]
                    || ( vertex < to_delete.size() && to_delete[vertex] );
            }
        }
        delete_polygons( polygons );
        // Because every polygon using a deleted vertex is already gone, no remaining corner maps
        // to NO_ID here.
        auto mapping = VertexSetBuilder::delete_vertices( to_delete );
        for ( auto& vertex : mesh_.vertices_ )
        {
            vertex = mapping[vertex];
        }
        if ( mesh_.edges_ )
        {
            mesh_.edges_->impl().renumber_vertices( mapping );
        }
        return mapping;
    }

    template < index_t dimension >
    std::vector< index_t >
    SurfaceMeshBuilder< dimension >::delete_isolated_vertices()
    {
        // Isolated vertices belong to no polygon, so the polygon deletion inside delete_vertices
        // removes nothing.
        std::vector< bool > isolated( mesh_.nb_vertices() );
        for ( index_t vertex = 0; vertex < mesh_.nb_vertices(); ++vertex )
        {
            isolated[vertex] = mesh_.is_vertex_isolated( vertex );
        }
        return delete_vertices( isolated );
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::associate_polygon_vertex_to_vertex(
        const PolygonVertex& polygon_vertex, index_t vertex )
    {
        // Writes the link as given, without checking that the corner holds this vertex.
        mesh_.polygon_around_vertex_->set_value( vertex, polygon_vertex );
    }

    template < index_t dimension >
    void SurfaceMeshBuilder< dimension >::disassociate_polygon_vertex_to_vertex(
        index_t vertex )
    {
        mesh_.polygon_around_vertex_->set_value( vertex, {} );
    }

    template class SurfaceMeshBuilder< 2 >;
    template class SurfaceMeshBuilder< 3 >;
} // namespace quarn
