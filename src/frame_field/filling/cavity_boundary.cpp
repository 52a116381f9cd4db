/*
 * Rebuilds the corners, lines and surfaces of a cavity boundary so that the tetrahedral model's
 * components take in the vertices and faces of the hexahedral model. Each tetrahedral component is
 * paired by position with the hexahedral component of the same kind. Corners are handled first,
 * then lines, then surfaces. All three share the renaming in CavityVertices and the fixed and used
 * flags. Lines also record constrained edges and subdivided edges, which the surfaces then read,
 * so the order of the three passes matters. Points are numbered with the hexahedral unique
 * vertices first, then each tetrahedral unique vertex offset by nb_hexahedral.
 */
#include <algorithm>
#include <limits>
#include <tuple>

#include <absl/container/flat_hash_set.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/model/block.hpp>
#include <corvane/model/corner.hpp>
#include <corvane/model/line.hpp>
#include <corvane/model/surface.hpp>

#include "cavity_model.hpp"
#include "surface_patch.hpp"

namespace quarn::detail
{
    namespace
    {
        // Copies the three coordinates of a model point into the plain array that the geometry
        // helpers use.
        Coordinates coordinates( const Point< 3 >& point )
        {
            return { point.value( 0 ), point.value( 1 ), point.value( 2 ) };
        }

        // Distance from p to segment [a, b]; t receives the clamped projection parameter. For
        // example, p=(0.5,1,0), a=(0,0,0) and b=(1,0,0) give t=0.5 and distance 1, while p=(2,0,0)
        // clamps to t=1 and also gives distance 1.
        double point_segment_distance(
            const Coordinates& p, const Coordinates& a, const Coordinates& b,
            double& t )
        {
            const auto ab = b - a;
            const auto length2 = dot( ab, ab );
            // A zero-length segment gives t=0, so the result is the distance to a and there is no
            // division by zero.
            t = length2 > 0 ? std::clamp( dot( p - a, ab ) / length2, 0., 1. )
                            : 0.;
            return norm( p - ( a + t * ab ) );
        }

        // Holds the shared state of one boundary build; use it once through build(), which moves
        // the result out.
        class BoundaryBuilder
        {
        public:
            // fixed_ covers every point (hexahedral and input slots), while hexahedral_used_
            // covers only the hexahedral unique vertices.
            BoundaryBuilder( const BRep& tetrahedral, const BRep& hexahedral,
                CavityVertices& vertices )
                : input_( tetrahedral )
                , hexahedral_( hexahedral )
                , vertices_( vertices )
                , fixed_( vertices.points.size(), false )
                , hexahedral_used_( vertices.nb_hexahedral, false )
            {
            }

            // Corners must come first so that lines see which vertices are fixed and renamed, and
            // lines must come before surfaces so that surfaces get the constrained edges and
            // subdivisions.
            CavityBoundary build()
            {
                build_corners();
                build_lines();
                build_surfaces();
                return std::move( result_ );
            }

        private:
            index_t input_unique( const ComponentID& component, index_t v ) const
            {
                return input_.unique_vertex( { component, v } );
            }
            index_t hexahedral_unique(
                const ComponentID& component, index_t v ) const
            {
                return hexahedral_.unique_vertex( { component, v } );
            }

            // After this, vertices_.input(input_unique_vertex) returns the hexahedral id; a later
            // rename of the same vertex overwrites the earlier one.
            void rename( index_t input_unique_vertex, index_t hexahedral )
            {
                vertices_.renamed[input_unique_vertex] = hexahedral;
                hexahedral_used_[hexahedral] = true;
            }

            void build_corners()
            {
                const auto hexahedral_corners = hexahedral_.corners();
                auto output = hexahedral_corners.begin();
                for ( const auto& corner : input_.corners() )
                {
                    // Corners are paired by position: the n-th tetrahedral corner goes with the
                    // n-th hexahedral corner.
                    const auto& hexahedral_corner = *output;
                    ++output;
                    auto& ids = result_.corners.emplace_back();
                    for ( index_t v = 0; v < corner.mesh().nb_vertices(); ++v )
                    {
                        const auto unique
                            = input_unique( corner.component_id(), v );
                        // Only a hexahedral corner that has a vertex absorbs the input vertices;
                        // otherwise they keep their own input slots.
                        if ( hexahedral_corner.mesh().nb_vertices() > 0 )
                        {
                            rename( unique, hexahedral_unique(
                                                hexahedral_corner.component_id(),
                                                0 ) );
                        }
                        // Both the renamed id and the original input slot are marked, so later
                        // line code that tests the input slot also treats the vertex as fixed.
                        fixed_[vertices_.input( unique )] = true;
                        fixed_[vertices_.nb_hexahedral + unique] = true;
                        // The corner stores the renamed id, which is the hexahedral vertex when
                        // one was matched.
                        ids.push_back( vertices_.input( unique ) );
                    }
                }
            }

            void build_lines()
            {
                const auto hexahedral_lines = hexahedral_.lines();
                auto output = hexahedral_lines.begin();
                for ( const auto& line : input_.lines() )
                {
                    build_line( line, *output );
                    ++output;
                }
            }

            // Matches one tetrahedral line to its hexahedral line. Each input vertex's spacing is
            // the shortest input edge touching it; for example, edges of length 2 and 0.5 give
            // spacing 0.5, so the vertex snaps only to hexahedral vertices closer than 0.15.
            void build_line( const Line3D& line, const Line3D& hexahedral_line )
            {
                const auto& mesh = line.mesh();
                std::vector< std::array< index_t, 2 > > edges;
                absl::flat_hash_map< index_t, double > spacing;
                for ( index_t e = 0; e < mesh.nb_edges(); ++e )
                {
                    const auto& ends = mesh.edge_vertices( e );
                    const std::array< index_t, 2 > edge {
                        input_unique( line.component_id(), ends[0] ),
                        input_unique( line.component_id(), ends[1] )
                    };
                    edges.push_back( edge );
                    const auto length = norm( input_point( edge[1] )
                                              - input_point( edge[0] ) );
                    for ( const auto end : edge )
                    {
                        auto [it, inserted] = spacing.try_emplace( end, length );
                        it->second = std::min( it->second, length );
                    }
                }
                const auto& hexahedral_mesh = hexahedral_line.mesh();
                std::vector< index_t > hexes;
                for ( index_t v = 0; v < hexahedral_mesh.nb_vertices(); ++v )
                {
                    hexes.push_back(
                        hexahedral_unique( hexahedral_line.component_id(), v ) );
                }
                std::vector< std::array< index_t, 2 > > hexahedral_edges;
                for ( index_t e = 0; e < hexahedral_mesh.nb_edges(); ++e )
                {
                    const auto& ends = hexahedral_mesh.edge_vertices( e );
                    hexahedral_edges.push_back( { hexes[ends[0]], hexes[ends[1]] } );
                }
                // A well runs inside its column of hexahedra: the column's
                // edges are the line.
                if ( !input_.embedding_blocks( line ).empty()
                     && !hexahedral_edges.empty() )
                {
                    // The line becomes only the hexahedral edges: the input edges are dropped, and
                    // no fixed flags or subdivisions are recorded for it.
                    auto& line_edges = result_.lines.emplace_back();
                    for ( const auto& edge : hexahedral_edges )
                    {
                        line_edges.push_back( edge );
                        hexahedral_used_[edge[0]] = true;
                        hexahedral_used_[edge[1]] = true;
                    }
                    return;
                }
                // Free vertices are those whose input slot is not fixed, which excludes corner
                // vertices.
                std::vector< index_t > free_vertices;
                for ( const auto& [vertex, length] : spacing )
                {
                    if ( !fixed_[vertices_.nb_hexahedral + vertex] )
                    {
                        free_vertices.push_back( vertex );
                    }
                }
                // Sorted so the result does not depend on the hash map's iteration order.
                std::sort( free_vertices.begin(), free_vertices.end() );

                // Input vertices close to a hexahedral vertex become it.
                std::vector< std::tuple< double, index_t, index_t > > pairs;
                for ( const auto vertex : free_vertices )
                {
                    for ( const auto hex : hexes )
                    {
                        const auto distance = norm(
                            vertices_.points[hex] - input_point( vertex ) );
                        if ( distance < 0.3 * spacing.at( vertex ) )
                        {
                            pairs.emplace_back( distance, vertex, hex );
                        }
                    }
                }
                // Tuples sort by distance first, so the closest pairs are matched greedily before
                // farther ones.
                std::sort( pairs.begin(), pairs.end() );
                absl::flat_hash_set< index_t > taken;
                for ( const auto& [distance, vertex, hex] : pairs )
                {
                    // A vertex already renamed, or a hexahedral vertex already taken on this line,
                    // is skipped, so each match is one-to-one within the line.
                    if ( vertices_.input( vertex ) != vertices_.nb_hexahedral + vertex
                         || taken.contains( hex ) )
                    {
                        continue;
                    }
                    taken.insert( hex );
                    rename( vertex, hex );
                }
                // Input vertices between the two ends of a hexahedral line
                // edge join the nearer end, so that the edge stays whole.
                for ( const auto vertex : free_vertices )
                {
                    // Only vertices that the snapping above left in their own input slot are
                    // considered.
                    if ( vertices_.input( vertex )
                         != vertices_.nb_hexahedral + vertex )
                    {
                        continue;
                    }
                    const auto point = input_point( vertex );
                    for ( const auto& edge : hexahedral_edges )
                    {
                        double t { 0 };
                        const auto& a = vertices_.points[edge[0]];
                        const auto& b = vertices_.points[edge[1]];
                        const auto distance
                            = point_segment_distance( point, a, b, t );
                        // The test needs t strictly inside (0, 1) and a distance under 0.3 of the
                        // edge length. For example, on an edge of length 1, a vertex at t=0.4 and
                        // distance 0.1 joins edge[0]. The first edge that qualifies wins.
                        if ( t > 0 && t < 1 && distance < 0.3 * norm( b - a ) )
                        {
                            rename( vertex, t < 0.5 ? edge[0] : edge[1] );
                            break;
                        }
                    }
                }
                // The other hexahedral vertices split the input edge they
                // lie on.
                std::vector< std::vector< std::pair< double, index_t > > >
                    inserted( edges.size() );
                // Each hexahedral vertex not yet placed is attached to the input edge nearest to
                // it; best_edge stays NO_ID only when the line has no edges.
                for ( const auto hex : hexes )
                {
                    if ( hexahedral_used_[hex] )
                    {
                        continue;
                    }
                    double best { std::numeric_limits< double >::max() };
                    index_t best_edge { NO_ID };
                    double best_t { 0 };
                    for ( index_t e = 0; e < edges.size(); ++e )
                    {
                        double t { 0 };
                        const auto distance = point_segment_distance(
                            vertices_.points[hex], input_point( edges[e][0] ),
                            input_point( edges[e][1] ), t );
                        if ( distance < best )
                        {
                            best = distance;
                            best_edge = e;
                            best_t = t;
                        }
                    }
                    if ( best_edge != NO_ID )
                    {
                        inserted[best_edge].emplace_back( best_t, hex );
                        hexahedral_used_[hex] = true;
                    }
                }
                // Each input edge becomes the chain of its renamed start, the inserted hexahedral
                // vertices in order of t, then its renamed end. For example, h1 at t=0.7 and h2 at
                // t=0.2 on edge (u, w) give (u,h2), (h2,h1), (h1,w).
                auto& line_edges = result_.lines.emplace_back();
                for ( index_t e = 0; e < edges.size(); ++e )
                {
                    std::sort( inserted[e].begin(), inserted[e].end() );
                    std::vector< index_t > sequence { vertices_.input(
                        edges[e][0] ) };
                    for ( const auto& [t, hex] : inserted[e] )
                    {
                        sequence.push_back( hex );
                    }
                    sequence.push_back( vertices_.input( edges[e][1] ) );
                    // std::unique removes only adjacent repeats, such as an end renamed to the
                    // same hexahedral vertex that was inserted next to it; a chain that collapses
                    // to one vertex yields no edge.
                    sequence.erase(
                        std::unique( sequence.begin(), sequence.end() ),
                        sequence.end() );
                    for ( index_t s = 0; s + 1 < sequence.size(); ++s )
                    {
                        line_edges.push_back( { sequence[s], sequence[s + 1] } );
                        // edge_key does not depend on order, so surfaces can find these edges from
                        // either direction.
                        constrained_.insert(
                            edge_key( sequence[s], sequence[s + 1] ) );
                    }
                    for ( const auto id : sequence )
                    {
                        fixed_[id] = true;
                    }
                    // Only split edges are recorded, keyed by their end ids, so that surface
                    // triangles sharing the edge can be split the same way.
                    if ( sequence.size() > 2 )
                    {
                        subdivisions_[edge_key( sequence.front(),
                            sequence.back() )]
                            = sequence;
                    }
                }
            }

            // Reads the vertex's own input slot, which keeps its original coordinates even after a
            // rename.
            Coordinates input_point( index_t unique_vertex ) const
            {
                return vertices_.points[vertices_.nb_hexahedral + unique_vertex];
            }

            // Surfaces are paired by position, like corners and lines.
            void build_surfaces()
            {
                const auto hexahedral_surfaces = hexahedral_.surfaces();
                auto output = hexahedral_surfaces.begin();
                for ( const auto& surface : input_.surfaces() )
                {
                    build_surface( surface, *output );
                    ++output;
                }
            }

            void build_surface(
                const Surface3D& surface, const Surface3D& hexahedral_surface )
            {
                // The patch is given the shared points, the fixed flags and the constrained line
                // edges that the earlier passes filled in.
                SurfacePatch patch { vertices_.points, vertices_.nb_hexahedral,
                    fixed_, constrained_ };
                const auto& mesh = surface.mesh();
                for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
                {
                    std::array< index_t, 3 > triangle {};
                    for ( local_index_t v = 0; v < 3; ++v )
                    {
                        // Triangle corners are written with renamed ids, so they may refer to
                        // hexahedral vertices.
                        triangle[v] = vertices_.input( input_unique(
                            surface.component_id(),
                            mesh.polygon_vertex( { p, v } ) ) );
                    }
                    // A triangle whose corners were merged by renaming is degenerate and is left
                    // out.
                    if ( triangle[0] != triangle[1]
                         && triangle[1] != triangle[2]
                         && triangle[2] != triangle[0] )
                    {
                        patch.add_triangle( triangle );
                    }
                }
                // Triangle edges that lines subdivided are split to match before any hexahedral
                // vertex is inserted.
                patch.split_edges( subdivisions_ );
                const auto& quads_mesh = hexahedral_surface.mesh();
                std::vector< std::array< index_t, 4 > > quads;
                std::vector< index_t > inner;
                for ( index_t p = 0; p < quads_mesh.nb_polygons(); ++p )
                {
                    // Only four-sided hexahedral faces are carved into the surface.
                    if ( quads_mesh.nb_polygon_vertices( p ) != 4 )
                    {
                        continue;
                    }
                    auto& quad = quads.emplace_back();
                    for ( local_index_t v = 0; v < 4; ++v )
                    {
                        quad[v] = hexahedral_unique(
                            hexahedral_surface.component_id(),
                            quads_mesh.polygon_vertex( { p, v } ) );
                        // Hexahedral vertices not yet placed by a corner, a line or an earlier
                        // surface are inner to this surface.
                        if ( !hexahedral_used_[quad[v]] )
                        {
                            inner.push_back( quad[v] );
                        }
                    }
                }
                // Neighbouring quads share vertices, so duplicates are removed before insertion.
                std::sort( inner.begin(), inner.end() );
                inner.erase(
                    std::unique( inner.begin(), inner.end() ), inner.end() );
                for ( const auto hex : inner )
                {
                    patch.insert_vertex( hex );
                    // Marking the vertex stops a later surface from inserting it again.
                    hexahedral_used_[hex] = true;
                }
                // The indices returned refer to quads; those faces are reported, and their area
                // keeps the triangles.
                for ( const auto q : patch.carve_quadrangles( quads ) )
                {
                    result_.failed_quadrangles.push_back( quads[q] );
                }
                // Each surface lists its quadrangles first, then its remaining triangles.
                auto& polygons = result_.surfaces.emplace_back();
                for ( const auto& quad : patch.quadrangles() )
                {
                    polygons.emplace_back( quad.begin(), quad.end() );
                }
                for ( const auto& triangle : patch.triangles() )
                {
                    polygons.emplace_back( triangle.begin(), triangle.end() );
                }
            }

            const BRep& input_;
            const BRep& hexahedral_;
            CavityVertices& vertices_;
            // Vertices on corners and lines, which surfaces must not move.
            std::vector< bool > fixed_;
            // Hexahedral unique vertices already placed on a corner, a line or a surface.
            std::vector< bool > hexahedral_used_;
            // edge_key of every line edge, given to surface patches as constrained edges.
            absl::flat_hash_set< std::uint64_t > constrained_;
            // For each input line edge split by hexahedral vertices, the full vertex chain from
            // its start to its end.
            absl::flat_hash_map< std::uint64_t, std::vector< index_t > >
                subdivisions_;
            CavityBoundary result_;
        };
    } // namespace

    // Each unique vertex takes the point of its first component mesh vertex; a unique vertex with
    // no uses keeps the zeroed coordinates from resize.
    CavityVertices::CavityVertices(
        const BRep& tetrahedral, const BRep& hexahedral )
        : nb_hexahedral( hexahedral.nb_unique_vertices() )
    {
        const auto nb_input = tetrahedral.nb_unique_vertices();
        points.resize( nb_hexahedral + nb_input );
        for ( index_t u = 0; u < nb_hexahedral; ++u )
        {
            const auto& uses = hexahedral.component_mesh_vertices( u );
            if ( !uses.empty() )
            {
                points[u] = coordinates(
                    hexahedral.component_mesh_vertex_point( uses.front() ) );
            }
        }
        renamed.resize( nb_input );
        for ( index_t u = 0; u < nb_input; ++u )
        {
            // Each input vertex starts as itself; with nb_hexahedral = 100, input vertex 5 maps to
            // 105.
            renamed[u] = nb_hexahedral + u;
            const auto& uses = tetrahedral.component_mesh_vertices( u );
            if ( !uses.empty() )
            {
                points[nb_hexahedral + u] = coordinates(
                    tetrahedral.component_mesh_vertex_point( uses.front() ) );
            }
        }
    }

    // vertices is changed in place: renamed records every match the builder makes.
    CavityBoundary build_cavity_boundary( const BRep& tetrahedral,
        const BRep& hexahedral, CavityVertices& vertices )
    {
        return BoundaryBuilder { tetrahedral, hexahedral, vertices }.build();
    }
} // namespace quarn::detail
