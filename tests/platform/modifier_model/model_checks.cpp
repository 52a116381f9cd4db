/*
 * Builds a list of readable consistency problems found in a BRep model for tests; the list is
 * empty when every check passes. A private Checker works in a fixed order. It first verifies the
 * two-way links between component mesh vertices and unique vertices. It then walks each block,
 * surface and line mesh, recording their triangles and edges as sorted vertex keys in keys_ and
 * the block border facets in block_borders_. check_relations runs last and reads those records to
 * match elements across components through unique vertices. An optional active-tetrahedron filter
 * limits the block checks and the volume sum to a subset of tetrahedra.
 */
#include "model_checks.hpp"

#include <algorithm>
#include <array>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <corvane/basic/concatenate.hpp>

namespace quarn::test
{
    namespace
    {
        using Key3 = std::array< index_t, 3 >;
        using Key2 = std::array< index_t, 2 >;

        // Sorting makes a key independent of vertex order, so the same triangle or edge seen from
        // two elements gives one key; e.g. {7, 2, 5} becomes {2, 5, 7}. The key is taken by value,
        // so the caller's array is unchanged.
        template < typename Key >
        Key sorted( Key key )
        {
            std::sort( key.begin(), key.end() );
            return key;
        }

        // Fallback filter used when no ActiveTetrahedra is given, so every tetrahedron takes part
        // in the block checks.
        bool all_active( const Block3D& /*block*/, index_t /*tetrahedron*/ )
        {
            return true;
        }

        // The element sets of each component, keyed by sorted mesh vertices,
        // for matching components through their unique vertices.
        struct Keys
        {
            // Per component id: block facets (border facets plus facets shared by exactly two
            // active tetrahedra) and valid surface triangles.
            absl::flat_hash_map< uuid, absl::flat_hash_set< Key3 > > triangles;
            // Per component id: edges of active block tetrahedra, surface triangle edges and line
            // segments.
            absl::flat_hash_map< uuid, absl::flat_hash_set< Key2 > > edges;
        };

        // Holds a reference to the BRep, so the model must outlive the checker; the report is
        // built and handed out by run.
        class Checker
        {
        public:
            Checker( const BRep& brep, const ActiveTetrahedra& active )
                : brep_( brep )
                , active_( active ? active : all_active )
            {
            }

            // Order matters: check_relations reads keys_ and block_borders_, which only the block,
            // surface and line passes fill.
            std::vector< std::string > run()
            {
                check_unique_vertices();
                for ( const auto& block : brep_.blocks() )
                {
                    check_block( block );
                }
                for ( const auto& surface : brep_.surfaces() )
                {
                    check_surface( surface );
                }
                for ( const auto& line : brep_.lines() )
                {
                    check_line( line );
                }
                check_relations();
                // Moving hands the collected messages to the caller without copying them.
                return std::move( problems_ );
            }

        private:
            template < typename... Args >
            void problem( const Args&... pieces )
            {
                // Each call appends one message built from all the pieces, so numbers and ids can
                // be passed next to the text.
                problems_.push_back( concatenate( pieces... ) );
            }

            // For each mesh vertex it checks, in order, that a unique vertex exists, that this
            // unique vertex lists the mesh vertex back, and that the two points are inexactly
            // equal; each failure skips the later checks for that vertex.
            template < typename Component >
            void check_links( const Component& component )
            {
                const auto& mesh = component.mesh();
                for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
                {
                    const ComponentMeshVertex cmv { component.component_id(),
                        v };
                    const auto unique = brep_.unique_vertex( cmv );
                    if ( unique == NO_ID )
                    {
                        problem( component.component_id().type().get(), " ",
                            component.id().string(), " vertex ", v,
                            " has no unique vertex" );
                        continue;
                    }
                    const auto& listed
                        = brep_.component_mesh_vertices( unique );
                    if ( std::find( listed.begin(), listed.end(), cmv )
                        == listed.end() )
                    {
                        problem( "unique vertex ", unique, " does not list ",
                            component.id().string(), " vertex ", v );
                        continue;
                    }
                    // The reference point is that of the first mesh vertex listed for the unique
                    // vertex, so the first listed vertex is always compared with itself.
                    if ( !mesh.point( v ).inexact_equal(
                             unique_vertex_point( brep_, unique ) ) )
                    {
                        problem( component.id().string(), " vertex ", v,
                            " is away from its unique vertex ", unique );
                    }
                }
            }

            // Links are checked from every component kind towards unique vertices, then in
            // reverse: each unique vertex must list at least one mesh vertex, and every listed
            // vertex must map back to it.
            void check_unique_vertices()
            {
                for ( const auto& c : brep_.corners() )
                {
                    check_links( c );
                }
                for ( const auto& l : brep_.lines() )
                {
                    check_links( l );
                }
                for ( const auto& s : brep_.surfaces() )
                {
                    check_links( s );
                }
                for ( const auto& b : brep_.blocks() )
                {
                    check_links( b );
                }
                for ( index_t u = 0; u < brep_.nb_unique_vertices(); ++u )
                {
                    const auto& listed = brep_.component_mesh_vertices( u );
                    if ( listed.empty() )
                    {
                        problem( "unique vertex ", u, " has no vertex" );
                    }
                    for ( const auto& cmv : listed )
                    {
                        if ( brep_.unique_vertex( cmv ) != u )
                        {
                            problem( "unique vertex ", u,
                                " lists a vertex linked elsewhere" );
                        }
                    }
                }
            }

            // Only active tetrahedra take part. Facets are grouped by sorted vertex key, so a
            // group of one is a border facet and a group of two is an interior facet, and the
            // adjacency stored in the mesh is compared with that grouping.
            void check_block( const Block3D& block )
            {
                const auto& mesh = block.mesh();
                const auto name = block.id().string();
                absl::flat_hash_map< Key3, std::vector< PolyhedronFacet > >
                    facets;
                std::vector< std::vector< index_t > > around(
                    mesh.nb_vertices() );
                auto& edges = keys_.edges[block.id()];
                for ( index_t t = 0; t < mesh.nb_polyhedra(); ++t )
                {
                    if ( !active_( block, t ) )
                    {
                        continue;
                    }
                    // Both near-flat and negative volumes fall at or below this threshold.
                    if ( mesh.polyhedron_volume( t ) <= 1e-12 )
                    {
                        problem( "block ", name, " tetrahedron ", t,
                            " is flat or inverted" );
                    }
                    // Facet f of tetrahedron t is keyed by its sorted vertices, so both tetrahedra
                    // sharing a facet append to the same entry.
                    for ( local_index_t f = 0; f < 4; ++f )
                    {
                        const auto v
                            = mesh.polyhedron_facet_vertices( { t, f } );
                        facets[sorted( Key3 { v[0], v[1], v[2] } )].push_back(
                            { t, f } );
                    }
                    for ( const auto& e : mesh.polyhedron_edges_vertices( t ) )
                    {
                        edges.insert( sorted( Key2 { e[0], e[1] } ) );
                    }
                    for ( const auto v : mesh.polyhedron_vertices( t ) )
                    {
                        // t grows through the loop, so each around[v] ends up in ascending order
                        // without an explicit sort.
                        around[v].push_back( t );
                    }
                }
                // Border facets are kept for check_relations, which requires each one to lie on a
                // boundary or internal surface of the block.
                auto& borders = block_borders_[block.id()];
                for ( const auto& [key, sharing] : facets )
                {
                    // A facet shared by more than two tetrahedra is non-manifold; its adjacency is
                    // not checked further and it is left out of the block's triangle keys.
                    if ( sharing.size() > 2 )
                    {
                        problem( "block ", name, " facet shared by ",
                            sharing.size(), " tetrahedra" );
                        continue;
                    }
                    if ( sharing.size() == 1 )
                    {
                        borders.push_back( key );
                        // A stored neighbour across a facet that no other active tetrahedron
                        // shares is reported, even when that neighbour is an inactive tetrahedron.
                        if ( mesh.polyhedron_adjacent( sharing[0] ) )
                        {
                            problem( "block ", name, " tetrahedron ",
                                sharing[0].polyhedron_id,
                                " has a neighbour across a lone facet" );
                        }
                        continue;
                    }
                    // For an interior facet, each tetrahedron must name the other as its neighbour
                    // across that facet; i and 1 - i pick the two sides.
                    for ( index_t i = 0; i < 2; ++i )
                    {
                        if ( mesh.polyhedron_adjacent( sharing[i] )
                            != sharing[1 - i].polyhedron_id )
                        {
                            problem( "block ", name, " tetrahedron ",
                                sharing[i].polyhedron_id,
                                " misses its neighbour ",
                                sharing[1 - i].polyhedron_id );
                        }
                    }
                }
                // The block's triangle keys are its border facets plus its interior facets;
                // has_element looks these up when matching surface triangles.
                keys_.triangles[block.id()].insert(
                    borders.begin(), borders.end() );
                for ( const auto& [key, sharing] : facets )
                {
                    if ( sharing.size() == 2 )
                    {
                        keys_.triangles[block.id()].insert( key );
                    }
                }
                // Each vertex must belong to an active tetrahedron, and the mesh's walk around it
                // must find exactly the active tetrahedra recorded in around; e.g. a vertex used
                // by tetrahedra 3 and 8 must be walked to {3, 8}.
                for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
                {
                    if ( around[v].empty() )
                    {
                        problem( "block ", name, " vertex ", v,
                            " is in no active tetrahedron" );
                        continue;
                    }
                    auto walked = mesh.polyhedra_around_vertex( v );
                    std::vector< index_t > found(
                        walked.begin(), walked.end() );
                    // Sorting the walk result makes the comparison independent of walk order,
                    // since around[v] is already ascending.
                    std::sort( found.begin(), found.end() );
                    if ( found != around[v] )
                    {
                        problem( "block ", name, " vertex ", v,
                            ": the walk around it finds ", found.size(),
                            " tetrahedra instead of ", around[v].size() );
                    }
                }
            }

            // Only polygons that are triangles with area above 1e-12 add keys, edge sharing and
            // vertex incidence. Edges are grouped by sorted vertex pair so that stored adjacency
            // and orientation can be compared.
            void check_surface( const Surface3D& surface )
            {
                const auto& mesh = surface.mesh();
                const auto name = surface.id().string();
                absl::flat_hash_map< Key2, std::vector< PolygonEdge > > sharing;
                std::vector< std::vector< index_t > > around(
                    mesh.nb_vertices() );
                auto& triangles = keys_.triangles[surface.id()];
                for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
                {
                    const auto v = mesh.polygon_vertices( p );
                    if ( v.size() != 3 || mesh.polygon_area( p ) <= 1e-12 )
                    {
                        problem( "surface ", name, " polygon ", p,
                            " is not a proper triangle" );
                        continue;
                    }
                    triangles.insert( sorted( Key3 { v[0], v[1], v[2] } ) );
                    for ( local_index_t e = 0; e < 3; ++e )
                    {
                        const auto ends
                            = mesh.polygon_edge_vertices( { p, e } );
                        sharing[sorted( Key2 { ends[0], ends[1] } )].push_back(
                            { p, e } );
                        // Each valid triangle adds p once for each of its three corners, and p
                        // increases through the loop, so around[v] ends up ascending.
                        around[v[e]].push_back( p );
                    }
                }
                for ( const auto& [key, edges] : sharing )
                {
                    // Every edge goes into the surface's edge keys, including edges shared by more
                    // than two triangles, whereas check_block leaves such facets out of its
                    // triangle keys.
                    keys_.edges[surface.id()].insert( key );
                    if ( edges.size() == 1 )
                    {
                        if ( mesh.polygon_adjacent( edges[0] ) )
                        {
                            problem( "surface ", name, " polygon ",
                                edges[0].polygon_id,
                                " has a neighbour across a lone edge" );
                        }
                        continue;
                    }
                    // An edge shared by three or more triangles gets no adjacency or orientation
                    // check and is not reported.
                    if ( edges.size() > 2 )
                    {
                        continue;
                    }
                    for ( index_t i = 0; i < 2; ++i )
                    {
                        if ( mesh.polygon_adjacent( edges[i] )
                            != edges[1 - i].polygon_id )
                        {
                            problem( "surface ", name, " polygon ",
                                edges[i].polygon_id, " misses its neighbour ",
                                edges[1 - i].polygon_id );
                        }
                    }
                    // Consistently oriented neighbours run along their
                    // common edge in opposite directions.
                    if ( mesh.polygon_edge_vertices( edges[0] )
                        == mesh.polygon_edge_vertices( edges[1] ) )
                    {
                        problem( "surface ", name, " polygons ",
                            edges[0].polygon_id, " and ", edges[1].polygon_id,
                            " are oriented apart" );
                    }
                }
                // A vertex used only by rejected polygons counts as being in no triangle;
                // otherwise the walk must reach exactly the valid triangles recorded for it.
                for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
                {
                    if ( around[v].empty() )
                    {
                        problem( "surface ", name, " vertex ", v,
                            " is in no triangle" );
                        continue;
                    }
                    auto walked = mesh.polygons_around_vertex( v );
                    std::vector< index_t > found(
                        walked.begin(), walked.end() );
                    std::sort( found.begin(), found.end() );
                    if ( found != around[v] )
                    {
                        problem( "surface ", name, " vertex ", v,
                            ": the walk around it finds ", found.size(),
                            " triangles instead of ", around[v].size() );
                    }
                }
            }

            // Counts, for each vertex, the edges that start and end there. A directed path needs
            // at most one of each, and every vertex must be used. E.g. edges 0→1 and 1→2 give
            // vertex 1 one start and one end, while 0→1 and 2→1 give vertex 1 two ends, which is
            // reported.
            void check_line( const Line3D& line )
            {
                const auto& mesh = line.mesh();
                const auto name = line.id().string();
                std::vector< index_t > starts( mesh.nb_vertices(), 0 );
                std::vector< index_t > ends( mesh.nb_vertices(), 0 );
                for ( index_t e = 0; e < mesh.nb_edges(); ++e )
                {
                    const auto& v = mesh.edge_vertices( e );
                    ++starts[v[0]];
                    ++ends[v[1]];
                    keys_.edges[line.id()].insert(
                        sorted( Key2 { v[0], v[1] } ) );
                    if ( mesh.edge_length( e ) <= 1e-12 )
                    {
                        problem( "line ", name, " edge ", e, " is empty" );
                    }
                }
                for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
                {
                    if ( starts[v] > 1 || ends[v] > 1
                        || starts[v] + ends[v] == 0 )
                    {
                        problem( "line ", name, " vertex ", v,
                            " is not on a directed path" );
                    }
                }
            }

            // The unique vertices of sorted mesh vertices of a component.
            template < typename Key >
            std::vector< index_t > uniques(
                const ComponentID& component, const Key& key ) const
            {
                // The order follows the key. A vertex without a unique vertex yields NO_ID, which
                // has_element then rejects.
                std::vector< index_t > result;
                for ( const auto v : key )
                {
                    result.push_back( brep_.unique_vertex( { component, v } ) );
                }
                return result;
            }

            // Whether `component` has an element of `keys` at those unique
            // vertices.
            template < typename Key >
            bool has_element( const std::vector< index_t >& unique,
                const ComponentType& type, const uuid& component,
                const absl::flat_hash_map< uuid, absl::flat_hash_set< Key > >&
                    keys ) const
            {
                // Any NO_ID means the element cannot be matched through unique vertices, so it
                // counts as missing.
                if ( std::count( unique.begin(), unique.end(), NO_ID ) > 0 )
                {
                    return false;
                }
                // A component that recorded no keys has no element to match.
                const auto found = keys.find( component );
                if ( found == keys.end() )
                {
                    return false;
                }
                // Each tuple reported for `component` is copied into a Key, sorted, and looked up
                // among that component's keys, so the tuple's vertex order does not matter.
                for ( const auto& [id, tuples] :
                    brep_.component_mesh_vertex_generic( unique, type ) )
                {
                    if ( id != component )
                    {
                        continue;
                    }
                    for ( const auto& tuple : tuples )
                    {
                        Key key;
                        std::copy( tuple.begin(), tuple.end(), key.begin() );
                        if ( found->second.contains( sorted( key ) ) )
                        {
                            return true;
                        }
                    }
                }
                return false;
            }

            // All matching goes through unique vertices because each component numbers its own
            // mesh vertices; the keys read here come from the earlier passes.
            void check_relations()
            {
                const auto surface_type = Surface3D::component_type_static();
                const auto block_type = Block3D::component_type_static();
                // Block borders lie on the block's surfaces.
                for ( const auto& block : brep_.blocks() )
                {
                    std::vector< uuid > surfaces;
                    for ( const auto& s : brep_.boundaries( block ) )
                    {
                        surfaces.push_back( s.id() );
                    }
                    for ( const auto& s : brep_.internal_surfaces( block ) )
                    {
                        surfaces.push_back( s.id() );
                    }
                    // One surface holding the border facet is enough; the facet is reported only
                    // if none of the block's boundary or internal surfaces has it.
                    for ( const auto& key : block_borders_[block.id()] )
                    {
                        const auto unique
                            = uniques( block.component_id(), key );
                        if ( std::none_of( surfaces.begin(), surfaces.end(),
                                 [&]( const uuid& s ) {
                                     return has_element( unique, surface_type,
                                         s, keys_.triangles );
                                 } ) )
                        {
                            problem( "block ", block.id().string(),
                                " has a border facet on no surface" );
                        }
                    }
                }
                // Surface triangles are facets of the blocks they bound.
                for ( const auto& surface : brep_.surfaces() )
                {
                    // Unlike block borders, each surface triangle must be found in every incident
                    // and embedding block, not just one of them.
                    const auto& mesh = surface.mesh();
                    std::vector< uuid > blocks;
                    for ( const auto& b : brep_.incidences( surface ) )
                    {
                        blocks.push_back( b.id() );
                    }
                    for ( const auto& b : brep_.embedding_blocks( surface ) )
                    {
                        blocks.push_back( b.id() );
                    }
                    for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
                    {
                        const auto v = mesh.polygon_vertices( p );
                        const auto unique = uniques(
                            surface.component_id(), Key3 { v[0], v[1], v[2] } );
                        for ( const auto& b : blocks )
                        {
                            if ( !has_element(
                                     unique, block_type, b, keys_.triangles ) )
                            {
                                problem( "surface ", surface.id().string(),
                                    " triangle ", p, " is no facet of block ",
                                    b.string() );
                            }
                        }
                    }
                }
                // Line segments are edges of their surfaces and blocks.
                for ( const auto& line : brep_.lines() )
                {
                    // Each holder keeps its component type so that has_element queries the right
                    // kind of component; incident and embedding surfaces both use the surface
                    // type.
                    std::vector< std::pair< uuid, ComponentType > > holders;
                    for ( const auto& s : brep_.incidences( line ) )
                    {
                        holders.emplace_back( s.id(), surface_type );
                    }
                    for ( const auto& s : brep_.embedding_surfaces( line ) )
                    {
                        holders.emplace_back( s.id(), surface_type );
                    }
                    for ( const auto& b : brep_.embedding_blocks( line ) )
                    {
                        holders.emplace_back( b.id(), block_type );
                    }
                    const auto& mesh = line.mesh();
                    for ( index_t e = 0; e < mesh.nb_edges(); ++e )
                    {
                        const auto& v = mesh.edge_vertices( e );
                        const auto unique = uniques(
                            line.component_id(), Key2 { v[0], v[1] } );
                        for ( const auto& [id, type] : holders )
                        {
                            // Block edge keys come only from active tetrahedra, so with a filter,
                            // a line edge that lies only in inactive tetrahedra is reported for
                            // that block.
                            if ( !has_element( unique, type, id, keys_.edges ) )
                            {
                                problem( "line ", line.id().string(), " edge ",
                                    e, " is no edge of ", type.get(), " ",
                                    id.string() );
                            }
                        }
                    }
                }
            }

            // Referenced, not owned: the BRep must outlive the Checker.
            const BRep& brep_;
            // Never empty after construction, so the block pass calls it directly.
            ActiveTetrahedra active_;
            Keys keys_;
            // Per block, the sorted keys of facets used by exactly one active tetrahedron, in the
            // block's own vertex numbering.
            absl::flat_hash_map< uuid, std::vector< Key3 > > block_borders_;
            // Filled by problem and moved out by run.
            std::vector< std::string > problems_;
        };
    } // namespace

    std::vector< std::string > model_problems(
        const BRep& brep, const ActiveTetrahedra& active )
    {
        // An empty filter means that all tetrahedra are active; the Checker is a temporary used
        // for this one run.
        return Checker { brep, active }.run();
    }

    double active_volume( const Block3D& block, const ActiveTetrahedra& active )
    {
        // Sums polyhedron_volume over the active tetrahedra, or over all of them when active is
        // empty; e.g. two tetrahedra of volume 0.5 with one of them inactive give 0.5.
        double volume { 0 };
        const auto& mesh = block.mesh();
        for ( index_t t = 0; t < mesh.nb_polyhedra(); ++t )
        {
            if ( !active || active( block, t ) )
            {
                volume += mesh.polyhedron_volume( t );
            }
        }
        return volume;
    }

    Point< 3 > unique_vertex_point( const BRep& brep, index_t unique_vertex )
    {
        // The point of the first listed mesh vertex stands for the unique vertex; check_links
        // compares every other linked vertex against it.
        return brep.component_mesh_vertex_point(
            brep.component_mesh_vertices( unique_vertex ).at( 0 ) );
    }
} // namespace quarn::test
