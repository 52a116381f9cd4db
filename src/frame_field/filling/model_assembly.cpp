/*
 * Builds a model from copied components and one shared point list. assemble_model renumbers the
 * points actually used and rebuilds each corner, line, surface and block mesh from index lists
 * given in component order, tying every local vertex to its unique vertex. without_hexahedra drops
 * every hexahedron that touches a doomed vertex or face. It trims corners, lines and surface
 * quadrangles to what the remaining hexahedra still use, then reassembles through assemble_model.
 * sorted gives the order-free key by which quadrangles are matched.
 */
#include "model_assembly.hpp"

#include <algorithm>

#include <corvane/mesh/edged_curve_builder.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/mesh/point_set_builder.hpp>
#include <corvane/mesh/polygonal_surface.hpp>
#include <corvane/mesh/polygonal_surface_builder.hpp>
#include <corvane/model/block.hpp>
#include <corvane/model/brep_builder.hpp>
#include <corvane/model/corner.hpp>
#include <corvane/model/line.hpp>
#include <corvane/model/surface.hpp>
#include <corvane/model/vertex_identifier_builder.hpp>

namespace quarn::detail
{
    namespace
    {
        // Local vertices of one component mesh, in order of first use.
        struct LocalVertices
        {
            // Global index to local index.
            absl::flat_hash_map< index_t, index_t > local;
            // Local index to global index; its size is the number of local vertices so far.
            std::vector< index_t > global;
            index_t operator()( index_t v )
            {
                // Example: calls with 7, 3, 7 return 0, 1, 0 and leave global as [7, 3].
                const auto [it, inserted] = local.try_emplace(
                    v, static_cast< index_t >( global.size() ) );
                if ( inserted )
                {
                    global.push_back( v );
                }
                return it->second;
            }
        };

        Point< 3 > point( const Coordinates& p )
        {
            return Point< 3 > { { p[0], p[1], p[2] } };
        }

        // The local vertex of `v`, its point created in the mesh on
        // first use.
        template < typename Builder >
        index_t local_vertex( LocalVertices& locals, index_t v,
            const std::vector< Coordinates >& points, Builder& builder )
        {
            // A point is created only when the call grew global, so the mesh's k-th point is that
            // of global[k], provided the builder gets no other points.
            const auto before = locals.global.size();
            const auto local = locals( v );
            if ( locals.global.size() > before )
            {
                builder.create_point( point( points[v] ) );
            }
            return local;
        }
    } // namespace

    // Order-free key: the same four vertices in any order give the same result.
    Quad sorted( Quad quad )
    {
        std::sort( quad.begin(), quad.end() );
        return quad;
    }

    BRep assemble_model( const BRep& components,
        const std::vector< Coordinates >& points,
        const detail::CavityBoundary& boundary,
        const std::vector< BlockCells >& cells_per_block )
    {
        const auto nb = static_cast< index_t >( points.size() );
        // Marks every point that some corner, line edge, surface polygon or cell uses.
        std::vector< bool > used( nb, false );
        for ( const auto& corner : boundary.corners )
        {
            for ( const auto v : corner )
            {
                used[v] = true;
            }
        }
        for ( const auto& line : boundary.lines )
        {
            for ( const auto& edge : line )
            {
                used[edge[0]] = used[edge[1]] = true;
            }
        }
        for ( const auto& surface : boundary.surfaces )
        {
            for ( const auto& polygon : surface )
            {
                for ( const auto v : polygon )
                {
                    used[v] = true;
                }
            }
        }
        for ( const auto& block : cells_per_block )
        {
            for ( const auto& cell : block.vertices )
            {
                for ( const auto v : cell )
                {
                    used[v] = true;
                }
            }
        }
        // Used points are numbered by rising index; the others get NO_ID. Example: with 5 points
        // of which 0, 2 and 3 are used, unique is 0, NO_ID, 1, 2, NO_ID.
        std::vector< index_t > unique( nb, NO_ID );
        index_t nb_unique { 0 };
        for ( index_t v = 0; v < nb; ++v )
        {
            if ( used[v] )
            {
                unique[v] = nb_unique++;
            }
        }

        BRep model;
        BRepBuilder builder { model };
        // The boundary lists and cells_per_block are read by position in the model's iteration
        // order, so they must follow the order of components' corners, lines, surfaces and blocks.
        builder.copy_components( components );
        VertexIdentifierBuilder identifier { model };
        identifier.create_unique_vertices( nb_unique );
        // Gives local vertex l of a component the compacted unique vertex of global[l].
        const auto link = [&]( const ComponentID& component,
                              const LocalVertices& locals )
        {
            for ( index_t l = 0; l < locals.global.size(); ++l )
            {
                identifier.set_unique_vertex(
                    { component, l }, unique[locals.global[l]] );
            }
        };

        index_t c { 0 };
        for ( const auto& corner : model.corners() )
        {
            auto mesh_builder = builder.corner_mesh_builder( corner.id() );
            LocalVertices locals;
            for ( const auto v : boundary.corners[c] )
            {
                local_vertex( locals, v, points, *mesh_builder );
            }
            link( corner.component_id(), locals );
            ++c;
        }
        index_t l { 0 };
        for ( const auto& line : model.lines() )
        {
            auto mesh_builder = builder.line_mesh_builder( line.id() );
            LocalVertices locals;
            for ( const auto& edge : boundary.lines[l] )
            {
                // Each edge end becomes a local vertex, created on first use.
                std::array< index_t, 2 > ends {};
                for ( local_index_t e = 0; e < 2; ++e )
                {
                    ends[e]
                        = local_vertex( locals, edge[e], points, *mesh_builder );
                }
                mesh_builder->create_edge( ends[0], ends[1] );
            }
            link( line.component_id(), locals );
            ++l;
        }
        index_t s { 0 };
        for ( const auto& surface : model.surfaces() )
        {
            // Each surface gets a fresh mesh with adjacencies computed, set in place of the copied
            // one.
            auto mesh = PolygonalSurface< 3 >::create();
            auto mesh_builder = PolygonalSurfaceBuilder< 3 >::create( *mesh );
            LocalVertices locals;
            for ( const auto& polygon : boundary.surfaces[s] )
            {
                absl::InlinedVector< index_t, 4 > local;
                for ( const auto v : polygon )
                {
                    local.push_back(
                        local_vertex( locals, v, points, *mesh_builder ) );
                }
                mesh_builder->create_polygon( local );
            }
            mesh_builder->compute_polygon_adjacencies();
            builder.update_surface_mesh( surface.id(), std::move( mesh ) );
            link( surface.component_id(), locals );
            ++s;
        }
        index_t b { 0 };
        for ( const auto& block : model.blocks() )
        {
            // Each block gets a fresh hybrid mesh, so hexahedra, pyramids and tetrahedra sit in
            // one mesh.
            auto mesh = HybridSolid< 3 >::create();
            auto mesh_builder = HybridSolidBuilder< 3 >::create( *mesh );
            LocalVertices locals;
            const auto& cells = cells_per_block[b];
            mesh_builder->reserve_polyhedra(
                static_cast< index_t >( cells.types.size() ) );
            for ( index_t p = 0; p < cells.types.size(); ++p )
            {
                // Copies the cell's global vertices and turns them into local ones, creating
                // points in first-use order.
                auto local = cells.vertices[p];
                for ( auto& v : local )
                {
                    v = local_vertex( locals, v, points, *mesh_builder );
                }
                mesh_builder->create_polyhedron( cells.types[p], local );
            }
            mesh_builder->compute_polyhedron_adjacencies();
            builder.update_block_mesh( block.id(), std::move( mesh ) );
            link( block.component_id(), locals );
            ++b;
        }
        return model;
    }

    PrunedModel without_hexahedra( const BRep& hexahedral,
        const absl::flat_hash_set< Quad >& faces,
        const absl::flat_hash_set< index_t >& vertices )
    {
        PrunedModel result;
        // One point per unique vertex, read from the first component mesh vertex that uses it.
        // Unique vertices no mesh uses keep the default value; nothing references them, so
        // assemble_model drops them.
        std::vector< Coordinates > points(
            hexahedral.nb_unique_vertices() );
        for ( index_t u = 0; u < points.size(); ++u )
        {
            const auto& uses = hexahedral.component_mesh_vertices( u );
            if ( !uses.empty() )
            {
                const auto& point
                    = hexahedral.component_mesh_vertex_point( uses.front() );
                points[u] = { point.value( 0 ), point.value( 1 ),
                    point.value( 2 ) };
            }
        }
        std::vector< BlockCells > cells;
        absl::flat_hash_set< Quad > kept_faces;
        absl::flat_hash_set< std::uint64_t > kept_edges;
        std::vector< bool > kept_vertices( points.size(), false );
        for ( const auto& block : hexahedral.blocks() )
        {
            const auto& mesh = block.mesh();
            auto& block_cells = cells.emplace_back();
            const auto unique = [&]( index_t v )
            {
                return hexahedral.unique_vertex(
                    { block.component_id(), v } );
            };
            for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
            {
                PolyhedronVertices hexahedron;
                for ( const auto v : mesh.polyhedron_vertices( p ) )
                {
                    hexahedron.push_back( unique( v ) );
                }
                std::vector< Quad > hexahedron_faces;
                for ( const auto& facet :
                    mesh.polyhedron_facets_vertices( p ) )
                {
                    hexahedron_faces.push_back(
                        sorted( { unique( facet[0] ), unique( facet[1] ),
                            unique( facet[2] ), unique( facet[3] ) } ) );
                }
                // A hexahedron goes when any vertex is in `vertices` or any face key is in
                // `faces`; nb_removed counts them.
                if ( std::any_of( hexahedron.begin(), hexahedron.end(),
                         [&]( index_t v ) { return vertices.contains( v ); } )
                     || std::any_of( hexahedron_faces.begin(),
                         hexahedron_faces.end(), [&]( const Quad& face )
                         { return faces.contains( face ); } ) )
                {
                    ++result.nb_removed;
                    continue;
                }
                block_cells.add( PolyhedronType::hexahedron, hexahedron );
                // The faces, edges and vertices of the kept hexahedra decide what the corners,
                // lines and surfaces keep below.
                kept_faces.insert(
                    hexahedron_faces.begin(), hexahedron_faces.end() );
                for ( const auto& edge : mesh.polyhedron_edges_vertices( p ) )
                {
                    kept_edges.insert(
                        detail::edge_key( unique( edge[0] ), unique( edge[1] ) ) );
                }
                for ( const auto v : hexahedron )
                {
                    kept_vertices[v] = true;
                }
            }
        }
        detail::CavityBoundary boundary;
        for ( const auto& corner : hexahedral.corners() )
        {
            auto& ids = boundary.corners.emplace_back();
            for ( index_t v = 0; v < corner.mesh().nb_vertices(); ++v )
            {
                const auto u
                    = hexahedral.unique_vertex( { corner.component_id(), v } );
                // A corner vertex stays only if a kept hexahedron uses it.
                if ( kept_vertices[u] )
                {
                    ids.push_back( u );
                }
            }
        }
        for ( const auto& line : hexahedral.lines() )
        {
            auto& edges = boundary.lines.emplace_back();
            const auto& mesh = line.mesh();
            for ( index_t e = 0; e < mesh.nb_edges(); ++e )
            {
                const auto& ends = mesh.edge_vertices( e );
                const std::array< index_t, 2 > edge {
                    hexahedral.unique_vertex( { line.component_id(), ends[0] } ),
                    hexahedral.unique_vertex( { line.component_id(), ends[1] } )
                };
                // A line edge stays only if a kept hexahedron has that edge.
                if ( kept_edges.contains( detail::edge_key( edge[0], edge[1] ) ) )
                {
                    edges.push_back( edge );
                }
            }
        }
        for ( const auto& surface : hexahedral.surfaces() )
        {
            auto& polygons = boundary.surfaces.emplace_back();
            const auto& mesh = surface.mesh();
            for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
            {
                absl::InlinedVector< index_t, 4 > polygon;
                for ( local_index_t v = 0; v < mesh.nb_polygon_vertices( p );
                      ++v )
                {
                    polygon.push_back( hexahedral.unique_vertex(
                        { surface.component_id(),
                            mesh.polygon_vertex( { p, v } ) } ) );
                }
                // Non-quadrangles always stay. A quadrangle stays only as the face of a kept
                // hexahedron, so faces of removed hexahedra leave the surface and the cavity is
                // remeshed there in the next round.
                if ( polygon.size() != 4
                     || kept_faces.contains( sorted( { polygon[0],
                         polygon[1], polygon[2], polygon[3] } ) ) )
                {
                    polygons.push_back( polygon );
                }
            }
        }
        // The components are those of hexahedral, so the lists built in its corner, line, surface
        // and block order match the order assemble_model reads them in.
        result.model
            = assemble_model( hexahedral, points, boundary, cells );
        return result;
    }
} // namespace quarn::detail
