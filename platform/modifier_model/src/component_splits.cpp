/*
 * Splits tetrahedra, surface triangles and line segments at a new point through their mesh
 * builders and repairs the adjacency around them. Each split creates one new mesh vertex. A
 * tetrahedron or triangle child is its parent with one shared vertex swapped for that new vertex.
 * Parent tetrahedra are kept, marked inactive and detached, and facet adjacency is rebuilt between
 * the children and the former neighbours. Parent triangles become their own last child, with edge
 * adjacency rebuilt the same way, and segments are simply cut in two. The vertex incidence passed
 * in for tetrahedra and triangles is kept in step with each change.
 */
#include "component_splits.hpp"

#include <algorithm>
#include <array>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <corvane/mesh/polygonal_surface_builder.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>

namespace quarn::detail
{
    namespace
    {
        // Linear search: the lists it scans hold only the few elements around one split.
        template < typename Container >
        bool contains( const Container& container, index_t value )
        {
            return std::find( container.begin(), container.end(), value )
                != container.end();
        }

        // The parent's vertices with `replaced` swapped for `vertex`.
        template < typename Vertices >
        Vertices child_of( Vertices vertices, index_t replaced, index_t vertex )
        {
            *std::find( vertices.begin(), vertices.end(), replaced ) = vertex;
            // The other vertices keep their slots, so (a, b, c, d) with b replaced by p gives (a,
            // p, c, d).
            return vertices;
        }

        using FacetKey = std::array< index_t, 3 >;

        // Sorted, so a facet gives the same key from either tetrahedron whatever its vertex order:
        // (5, 2, 9) and (9, 5, 2) both give (2, 5, 9).
        FacetKey facet_key( const PolyhedronFacetVertices& vertices )
        {
            FacetKey key { vertices[0], vertices[1], vertices[2] };
            std::sort( key.begin(), key.end() );
            return key;
        }

        // The smaller vertex goes first, so both polygons on an edge give the same key.
        EdgeVertices edge_key( EdgeVertices vertices )
        {
            if ( vertices[1] < vertices[0] )
            {
                std::swap( vertices[0], vertices[1] );
            }
            return vertices;
        }

        // Pairs the facets of the children with each other and with the
        // parents' former neighbours. Only facets sharing a key with a child
        // are touched: the neighbours' other facets keep their adjacency.
        void match_facets( const SolidMesh< 3 >& mesh,
            SolidMeshBuilder< 3 >& builder,
            absl::Span< const index_t > children,
            absl::Span< const index_t > neighbours )
        {
            // Every facet of every child is keyed. Two entries are inlined because a matched facet
            // has two.
            absl::flat_hash_map< FacetKey,
                absl::InlinedVector< PolyhedronFacet, 2 > >
                sharing;
            for ( const auto child : children )
            {
                for ( local_index_t f = 0; f < 4; ++f )
                {
                    sharing[facet_key( mesh.polyhedron_facet_vertices(
                                { child, f } ) )]
                        .push_back( { child, f } );
                }
            }
            for ( const auto neighbour : neighbours )
            {
                for ( local_index_t f = 0; f < 4; ++f )
                {
                    const auto found = sharing.find( facet_key(
                        mesh.polyhedron_facet_vertices( { neighbour, f } ) ) );
                    if ( found != sharing.end() )
                    {
                        found->second.push_back( { neighbour, f } );
                    }
                }
            }
            for ( const auto& [key, facets] : sharing )
            {
                // A key with exactly two facets from different tetrahedra is a matched pair. A
                // lone facet, or three or more facets, get NO_ID. E.g. splitting edge (a, b) of
                // (a, b, c, d) at p gives children (p, b, c, d) and (a, p, c, d), which pair
                // across (p, c, d).
                const auto paired = facets.size() == 2
                    && facets[0].polyhedron_id != facets[1].polyhedron_id;
                for ( std::size_t i = 0; i < facets.size(); ++i )
                {
                    builder.set_polyhedron_adjacent( facets[i],
                        paired ? facets[1 - i].polyhedron_id : NO_ID );
                }
            }
        }

        // The same for the edges of surface polygons.
        void match_edges( const SurfaceMesh< 3 >& mesh,
            SurfaceMeshBuilder< 3 >& builder,
            absl::Span< const index_t > changed,
            absl::Span< const index_t > neighbours )
        {
            absl::flat_hash_map< EdgeVertices,
                absl::InlinedVector< PolygonEdge, 2 > >
                sharing;
            for ( const auto polygon : changed )
            {
                for ( local_index_t e = 0;
                      e < mesh.nb_polygon_vertices( polygon ); ++e )
                {
                    sharing[edge_key(
                                mesh.polygon_edge_vertices( { polygon, e } ) )]
                        .push_back( { polygon, e } );
                }
            }
            for ( const auto neighbour : neighbours )
            {
                for ( local_index_t e = 0;
                      e < mesh.nb_polygon_vertices( neighbour ); ++e )
                {
                    const auto found = sharing.find( edge_key(
                        mesh.polygon_edge_vertices( { neighbour, e } ) ) );
                    if ( found != sharing.end() )
                    {
                        found->second.push_back( { neighbour, e } );
                    }
                }
            }
            for ( const auto& [key, edges] : sharing )
            {
                // Exactly two edges from different polygons pair up. E.g. splitting edge (a, b) of
                // triangle (a, b, c) at p gives (p, b, c) and (a, p, c), which pair across (p, c).
                const auto paired = edges.size() == 2
                    && edges[0].polygon_id != edges[1].polygon_id;
                for ( std::size_t i = 0; i < edges.size(); ++i )
                {
                    builder.set_polygon_adjacent(
                        edges[i], paired ? edges[1 - i].polygon_id : NO_ID );
                }
            }
        }

        // A triangulated surface takes exactly the first three vertices. Any other builder is used
        // as a polygonal one.
        index_t create_polygon(
            SurfaceMeshBuilder< 3 >& builder, const PolygonVertices& vertices )
        {
            if ( auto* triangulated
                = dynamic_cast< TriangulatedSurfaceBuilder< 3 >* >( &builder ) )
            {
                return triangulated->create_triangle(
                    { vertices[0], vertices[1], vertices[2] } );
            }
            return dynamic_cast< PolygonalSurfaceBuilder< 3 >& >( builder )
                .create_polygon( vertices );
        }
    } // namespace

    // The order of steps matters. Neighbours are read before the parents lose their adjacency, and
    // children are created before the parents are detached. Vertex associations are repaired last,
    // once the incidence lists only active tetrahedra.
    BRepGeometricModifier::ComponentSplit split_tetrahedra(
        const SolidMesh< 3 >& mesh, TetrahedralSolidBuilder< 3 >& builder,
        VertexIncidence& incidence, absl::flat_hash_set< index_t >& inactive,
        absl::Span< const index_t > tetrahedra,
        absl::Span< const index_t > shared, const Point< 3 >& point )
    {
        BRepGeometricModifier::ComponentSplit result;
        result.split_elements.assign( tetrahedra.begin(), tetrahedra.end() );
        std::vector< index_t > neighbours;
        for ( const auto tetrahedron : tetrahedra )
        {
            for ( local_index_t f = 0; f < 4; ++f )
            {
                const auto adjacent
                    = mesh.polyhedron_adjacent( { tetrahedron, f } );
                if ( adjacent && !contains( tetrahedra, adjacent.value() )
                    && !contains( neighbours, adjacent.value() ) )
                {
                    neighbours.push_back( adjacent.value() );
                }
            }
        }

        result.vertex = builder.create_point( point );
        for ( const auto tetrahedron : tetrahedra )
        {
            const auto parent = mesh.polyhedron_vertices( tetrahedron );
            // One child is made per shared vertex, so each parent gives two children for an edge,
            // three for a facet and four for a tetrahedron.
            for ( const auto vertex : shared )
            {
                const auto child = child_of( parent, vertex, result.vertex );
                const auto created = builder.create_tetrahedron(
                    { child[0], child[1], child[2], child[3] } );
                incidence.add( created, child );
                result.created_elements.push_back( created );
            }
        }
        // Parents keep their slots until clean. Leaving the incidence and losing every adjacency
        // means later lookups and adjacency walks reach only the children.
        for ( const auto tetrahedron : tetrahedra )
        {
            inactive.insert( tetrahedron );
            incidence.remove(
                tetrahedron, mesh.polyhedron_vertices( tetrahedron ) );
            for ( local_index_t f = 0; f < 4; ++f )
            {
                builder.unset_polyhedron_adjacent( { tetrahedron, f } );
            }
        }
        match_facets( mesh, builder, result.created_elements, neighbours );
        // A neighbour facet left without a partner (a facet shared by more
        // than two tetrahedra) must not keep pointing at a parent.
        for ( const auto neighbour : neighbours )
        {
            for ( local_index_t f = 0; f < 4; ++f )
            {
                const auto adjacent
                    = mesh.polyhedron_adjacent( { neighbour, f } );
                if ( adjacent && inactive.contains( adjacent.value() ) )
                {
                    builder.unset_polyhedron_adjacent( { neighbour, f } );
                }
            }
        }

        // The mesh's walks around a vertex start from its associated
        // tetrahedron: it must be an active one.
        for ( const auto tetrahedron : tetrahedra )
        {
            // A vertex whose associated tetrahedron is missing or now inactive is re-associated
            // with the first tetrahedron the incidence lists around it. If none is listed, the
            // vertex is left as is.
            for ( const auto vertex : mesh.polyhedron_vertices( tetrahedron ) )
            {
                const auto associated
                    = mesh.polyhedron_around_vertex( vertex ).polyhedron_id;
                if ( associated != NO_ID && !inactive.contains( associated ) )
                {
                    continue;
                }
                for ( const auto candidate : incidence.around( vertex ) )
                {
                    builder.associate_polyhedron_vertex_to_vertex(
                        { candidate,
                            mesh.vertex_in_polyhedron( candidate, vertex )
                                .value() },
                        vertex );
                    break;
                }
            }
        }
        return result;
    }

    // Unlike tetrahedra, triangles are not kept inactive. Each parent is rewritten in place as one
    // of its children, so its id stays in use.
    BRepGeometricModifier::ComponentSplit split_triangles(
        const SurfaceMesh< 3 >& mesh, SurfaceMeshBuilder< 3 >& builder,
        VertexIncidence& incidence, absl::Span< const index_t > triangles,
        absl::Span< const index_t > shared, const Point< 3 >& point )
    {
        BRepGeometricModifier::ComponentSplit result;
        result.split_elements.assign( triangles.begin(), triangles.end() );
        // Gathered before any change, as for tetrahedra.
        std::vector< index_t > neighbours;
        for ( const auto triangle : triangles )
        {
            for ( local_index_t e = 0; e < 3; ++e )
            {
                const auto adjacent = mesh.polygon_adjacent( { triangle, e } );
                if ( adjacent && !contains( triangles, adjacent.value() )
                    && !contains( neighbours, adjacent.value() ) )
                {
                    neighbours.push_back( adjacent.value() );
                }
            }
        }

        result.vertex = builder.create_point( point );
        std::vector< index_t > changed;
        for ( const auto triangle : triangles )
        {
            const auto parent = mesh.polygon_vertices( triangle );
            // Creates children for every shared vertex but the last. E.g. splitting edge (a, b) of
            // (a, b, c) creates (p, b, c) here and turns the parent into (a, p, c) below. A facet
            // split creates two children and reuses the parent as the third.
            for ( std::size_t s = 0; s + 1 < shared.size(); ++s )
            {
                const auto child = child_of( parent, shared[s], result.vertex );
                const auto created = create_polygon( builder, child );
                incidence.add( created, child );
                result.created_elements.push_back( created );
                changed.push_back( created );
            }
            // The parent becomes its last child. Its replaced vertex is still
            // used by the children created above: associate it with one of
            // them, so that the builder need not search the whole mesh.
            const auto replaced = shared.back();
            const auto local
                = mesh.vertex_in_polygon( triangle, replaced ).value();
            if ( mesh.polygon_around_vertex( replaced ).polygon_id == triangle )
            {
                // The last child created for this triangle replaced an earlier shared vertex, so
                // it still holds replaced. This relies on there being at least two shared
                // vertices.
                const auto other = changed.back();
                builder.associate_polygon_vertex_to_vertex(
                    { other,
                        mesh.vertex_in_polygon( other, replaced ).value() },
                    replaced );
            }
            builder.set_polygon_vertex( { triangle, local }, result.vertex );
            const std::array< index_t, 1 > removed { replaced };
            const std::array< index_t, 1 > added { result.vertex };
            // The parent keeps its id, so its incidence entry is edited rather than replaced.
            incidence.remove( triangle, removed );
            incidence.add( triangle, added );
            // Rewritten parents join the children for edge matching, since their edges changed
            // too.
            changed.push_back( triangle );
        }
        match_edges( mesh, builder, changed, neighbours );
        return result;
    }

    // Each segment keeps its start and is cut at the new vertex: (a, b) becomes (a, p) in place,
    // and a new segment (p, b) is created.
    BRepGeometricModifier::ComponentSplit split_segments(
        const EdgedCurve< 3 >& mesh, EdgedCurveBuilder< 3 >& builder,
        absl::Span< const index_t > segments, const Point< 3 >& point )
    {
        BRepGeometricModifier::ComponentSplit result;
        result.split_elements.assign( segments.begin(), segments.end() );
        result.vertex = builder.create_point( point );
        for ( const auto segment : segments )
        {
            // Read before the segment's end is overwritten below.
            const auto end = mesh.edge_vertex( { segment, 1 } );
            result.created_elements.push_back(
                builder.create_edge( result.vertex, end ) );
            builder.set_edge_vertex( { segment, 1 }, result.vertex );
        }
        return result;
    }
} // namespace quarn::detail
