/*
 * check_brep_consistency builds a ConsistencyChecker that first labels each component and records
 * a typed pointer to its mesh. It then runs the checks in a fixed order: mesh-vertex links,
 * unique-vertex lists and scatter, then for each block its polyhedron volumes and border facets,
 * then for each line whether its edges lie on its surfaces. Every finding goes into Problems,
 * which keeps at most 20 lines per kind and then appends count lines. The result is these text
 * lines, and an empty vector means nothing was found. The predicate picks which polyhedra the
 * volume and border checks look at.
 */
#include <corvane/model/brep_consistency.hpp>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <absl/container/inlined_vector.h>
#include <absl/container/node_hash_map.h>
#include <absl/strings/str_join.h>

#include <corvane/basic/concatenate.hpp>
#include <corvane/geometry/point_point_distance.hpp>

namespace quarn
{
    namespace
    {
        // Each kind of problem gets at most this many detailed lines. Any more are summed up in
        // one trailing line.
        constexpr index_t MAX_PROBLEMS_PER_KIND = 20;
        // Relative to the model's bounding-box diagonal.
        constexpr double POSITION_TOLERANCE = 1e-8;
        // Relative to the cube of the polyhedron's bounding-box diagonal:
        // below it, a volume is rounding noise around zero.
        constexpr double FLATNESS_TOLERANCE = 1e-12;

        // A facet or polygon of up to 4 vertices by its sorted vertex ids,
        // padded with NO_ID, so that equal vertex sets give equal keys.
        using VertexKey = std::array< index_t, 4 >;

        // Vertex sets with more than four vertices get no key. Otherwise the ids are sorted and
        // the key is padded with NO_ID, so {7, 2, 5} gives {2, 5, 7, NO_ID} whatever the order of
        // the vertices.
        template < typename Vertices >
        std::optional< VertexKey > vertex_key( const Vertices& vertices )
        {
            if ( vertices.size() > 4 )
            {
                return std::nullopt;
            }
            VertexKey key;
            key.fill( NO_ID );
            std::copy( vertices.begin(), vertices.end(), key.begin() );
            std::sort( key.begin(), key.begin() + vertices.size() );
            return key;
        }

        // The pair is ordered so that an edge gives the same key in either direction: (5, 2) and
        // (2, 5) both give (2, 5). The return type copies the values out of the references that
        // minmax returns.
        std::pair< index_t, index_t > edge_key( index_t v0, index_t v1 )
        {
            return std::minmax( v0, v1 );
        }

        // The problems found, at most MAX_PROBLEMS_PER_KIND lines per kind
        // plus a count of the rest.
        class Problems
        {
        public:
            // kinds_ is searched linearly and keeps kinds in order of first appearance. It stores
            // string_views, so each kind must outlive the Problems object; every caller passes a
            // literal.
            void add( std::string_view kind, std::string text )
            {
                auto found = std::find_if( kinds_.begin(), kinds_.end(),
                    [kind]( const auto& entry )
                    { return entry.first == kind; } );
                if ( found == kinds_.end() )
                {
                    kinds_.emplace_back( kind, 0 );
                    found = std::prev( kinds_.end() );
                }
                // Because the count is tested before it is incremented, the first 20 problems of a
                // kind are kept and only counted after that.
                if ( found->second++ < MAX_PROBLEMS_PER_KIND )
                {
                    lines_.push_back( std::move( text ) );
                }
            }

            // Summary lines come after all the kept lines, in order of first appearance; a kind
            // with 23 problems adds "... and 3 more <kind>". lines_ is moved out, so take is meant
            // to be called once.
            std::vector< std::string > take()
            {
                for ( const auto& [kind, count] : kinds_ )
                {
                    if ( count > MAX_PROBLEMS_PER_KIND )
                    {
                        lines_.push_back( concatenate( "... and ",
                            count - MAX_PROBLEMS_PER_KIND, " more ", kind ) );
                    }
                }
                return std::move( lines_ );
            }

        private:
            std::vector< std::pair< std::string_view, index_t > > kinds_;
            std::vector< std::string > lines_;
        };

        using MeshPointer
            = std::variant< const PointSet< 3 >*, const EdgedCurve< 3 >*,
                const SurfaceMesh< 3 >*, const SolidMesh< 3 >* >;

        // The checker holds pointers into the model's meshes, so the BRep must outlive it and stay
        // unchanged while it runs.
        class ConsistencyChecker
        {
        public:
            ConsistencyChecker( const BRep& brep,
                absl::FunctionRef< bool( const Block3D&, index_t ) >
                    is_polyhedron_checked )
                : brep_( brep )
                , is_polyhedron_checked_( is_polyhedron_checked )
            {
                register_components( brep.corners() );
                register_components( brep.lines() );
                register_components( brep.surfaces() );
                register_components( brep.blocks() );
                // The tolerance needs components_ already filled, because the diagonal is taken
                // over every registered mesh. With a diagonal of 100 it is 1e-6, and for an empty
                // model it is 0.
                position_tolerance_ = POSITION_TOLERANCE * model_box_diagonal();
            }

            // check_links runs first: the later checks skip vertices without a link and rely on it
            // to report them.
            std::vector< std::string > check()
            {
                check_links( brep_.corners() );
                check_links( brep_.lines() );
                check_links( brep_.surfaces() );
                check_links( brep_.blocks() );
                check_unique_vertices();
                for ( const auto& block : brep_.blocks() )
                {
                    check_volumes( block );
                    check_block_border( block );
                }
                for ( const auto& line : brep_.lines() )
                {
                    check_line_edges( line );
                }
                return problems_.take();
            }

        private:
            struct Component
            {
                std::string label;
                MeshPointer mesh;
            };

            template < typename Components >
            void register_components( const Components& components )
            {
                index_t index { 0 };
                for ( const auto& component : components )
                {
                    // The index counts components within one kind in range order, giving labels
                    // such as Surface 3 "name" followed by the uuid in parentheses. The quoted
                    // name appears only when the component has one.
                    auto label = concatenate(
                        component.component_type_static().get(), " ", index++ );
                    if ( !component.name().empty() )
                    {
                        label += concatenate( " \"", component.name(), "\"" );
                    }
                    label += concatenate( " (", component.id().string(), ")" );
                    // The key is the ComponentID, so lookups from a ComponentMeshVertex find the
                    // label and mesh directly.
                    components_.emplace( component.component_id(),
                        Component { std::move( label ), &component.mesh() } );
                }
            }

            // std::visit calls the same member on whichever of the four mesh types the variant
            // holds.
            [[nodiscard]] static index_t nb_vertices( const MeshPointer& mesh )
            {
                return std::visit(
                    []( const auto* m ) { return m->nb_vertices(); }, mesh );
            }

            [[nodiscard]] static const Point< 3 >& point(
                const MeshPointer& mesh, index_t vertex )
            {
                return std::visit(
                    [vertex]( const auto* m ) -> const auto& {
                        return m->point( vertex );
                    },
                    mesh );
            }

            // The box spans every vertex of every component mesh. An empty model has an empty box,
            // which gives 0.
            [[nodiscard]] double model_box_diagonal() const
            {
                BoundingBox< 3 > box;
                for ( const auto& [id, component] : components_ )
                {
                    for ( index_t v = 0; v < nb_vertices( component.mesh );
                          ++v )
                    {
                        box.add_point( point( component.mesh, v ) );
                    }
                }
                return box.is_empty() ? 0. : box.diagonal().length();
            }

            [[nodiscard]] const std::string& label(
                const ComponentID& id ) const
            {
                return components_.at( id ).label;
            }

            [[nodiscard]] std::string vertex_label(
                const ComponentMeshVertex& cmv ) const
            {
                return concatenate(
                    label( cmv.component_id ), " vertex ", cmv.vertex );
            }

            // Each mesh vertex faces three tests in turn: no link, a link past the last unique
            // vertex, and a unique vertex whose list lacks it. The first failure is reported and
            // the later tests are skipped.
            template < typename Components >
            void check_links( const Components& components )
            {
                const auto nb_unique = brep_.nb_unique_vertices();
                for ( const auto& component : components )
                {
                    const auto id = component.component_id();
                    for ( index_t v = 0; v < component.mesh().nb_vertices();
                          ++v )
                    {
                        const ComponentMeshVertex cmv { id, v };
                        const auto unique = brep_.unique_vertex( cmv );
                        if ( unique == NO_ID )
                        {
                            problems_.add( "unlinked vertices",
                                concatenate( vertex_label( cmv ),
                                    " is linked to no unique vertex" ) );
                            continue;
                        }
                        if ( unique >= nb_unique )
                        {
                            problems_.add( "unlinked vertices",
                                concatenate( vertex_label( cmv ),
                                    " is linked to unique vertex ", unique,
                                    ", which does not exist (", nb_unique,
                                    " unique vertices)" ) );
                            continue;
                        }
                        const auto& listed
                            = brep_.component_mesh_vertices( unique );
                        if ( std::find( listed.begin(), listed.end(), cmv )
                            == listed.end() )
                        {
                            problems_.add( "unique vertex lists",
                                concatenate( vertex_label( cmv ),
                                    " is linked to unique vertex ", unique,
                                    ", which does not list it" ) );
                        }
                    }
                }
            }

            // Each listed entry must belong to a known component, index an existing vertex of that
            // mesh and be linked back to u. Entries failing a test are reported and left out of
            // the scatter test below.
            void check_unique_vertices()
            {
                for ( index_t u = 0; u < brep_.nb_unique_vertices(); ++u )
                {
                    const ComponentMeshVertex* reference { nullptr };
                    const ComponentMeshVertex* farthest { nullptr };
                    double largest_gap { 0 };
                    for ( const auto& cmv : brep_.component_mesh_vertices( u ) )
                    {
                        const auto found = components_.find( cmv.component_id );
                        if ( found == components_.end() )
                        {
                            problems_.add( "unique vertex lists",
                                concatenate( "Unique vertex ", u,
                                    " lists vertex ", cmv.vertex,
                                    " of a component the model does not have "
                                    "(",
                                    cmv.component_id.type().get(), " ",
                                    cmv.component_id.id().string(), ")" ) );
                            continue;
                        }
                        const auto& mesh = found->second.mesh;
                        if ( cmv.vertex >= nb_vertices( mesh ) )
                        {
                            problems_.add( "unique vertex lists",
                                concatenate( "Unique vertex ", u, " lists ",
                                    vertex_label( cmv ), ", which its mesh ",
                                    "does not have (", nb_vertices( mesh ),
                                    " vertices)" ) );
                            continue;
                        }
                        if ( brep_.unique_vertex( cmv ) != u )
                        {
                            problems_.add( "unique vertex lists",
                                concatenate( "Unique vertex ", u, " lists ",
                                    vertex_label( cmv ),
                                    ", which is linked to ",
                                    unique_vertex_text(
                                        brep_.unique_vertex( cmv ) ) ) );
                            continue;
                        }
                        // The first valid entry is the reference, and distances are measured only
                        // from it, not between every pair. For example, with the reference at
                        // (0,0,0), others at (0,0,1e-9) and (3,0,0), and a tolerance of 1e-6, only
                        // the vertex at (3,0,0) is reported, with gap 3.
                        if ( !reference )
                        {
                            // The pointer refers into the list returned by
                            // component_mesh_vertices, which this loop does not change.
                            reference = &cmv;
                            continue;
                        }
                        const auto gap = point_point_distance(
                            point_of( *reference ), point_of( cmv ) );
                        if ( gap > largest_gap )
                        {
                            largest_gap = gap;
                            farthest = &cmv;
                        }
                    }
                    // At most one scatter problem is reported per unique vertex, naming the
                    // farthest vertex found.
                    if ( farthest && largest_gap > position_tolerance_ )
                    {
                        problems_.add( "scattered unique vertices",
                            concatenate( "Unique vertex ", u, ": ",
                                vertex_label( *farthest ), " at (",
                                point_of( *farthest ).string(), ") is ",
                                largest_gap, " away from ",
                                vertex_label( *reference ), " at (",
                                point_of( *reference ).string(), ")" ) );
                    }
                }
            }

            [[nodiscard]] static std::string unique_vertex_text(
                index_t unique )
            {
                return unique == NO_ID
                    ? std::string { "no unique vertex" }
                    : concatenate( "unique vertex ", unique );
            }

            [[nodiscard]] const Point< 3 >& point_of(
                const ComponentMeshVertex& cmv ) const
            {
                return point(
                    components_.at( cmv.component_id ).mesh, cmv.vertex );
            }

            // Only polyhedra the predicate accepts are checked. The threshold grows with the cube
            // of each polyhedron's own bounding-box diagonal, so it does not depend on scale.
            void check_volumes( const Block3D& block )
            {
                const auto& mesh = block.mesh();
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    if ( !is_polyhedron_checked_( block, p ) )
                    {
                        continue;
                    }
                    BoundingBox< 3 > box;
                    for ( const auto v : mesh.polyhedron_vertices( p ) )
                    {
                        box.add_point( mesh.point( v ) );
                    }
                    const auto size = box.diagonal().length();
                    // Adding 0 turns a volume of -0 into 0 for the message.
                    const auto volume = mesh.polyhedron_volume( p ) + 0.;
                    // With corners (0,0,0), (1,0,0), (0,1,0) and (0,0,1), the diagonal is √3 and
                    // the threshold is about 5.2e-12, so a volume of 1/6 passes. A volume of
                    // exactly zero counts as flat, and any negative volume counts as inverted.
                    if ( volume <= FLATNESS_TOLERANCE * size * size * size )
                    {
                        problems_.add( "inverted or flat polyhedra",
                            concatenate( label( block.component_id() ), " ",
                                polyhedron_text( mesh, p ), " is ",
                                volume < 0 ? "inverted" : "flat", " (volume ",
                                volume, ")" ) );
                    }
                }
            }

            [[nodiscard]] static std::string polyhedron_text(
                const SolidMesh< 3 >& mesh, index_t polyhedron )
            {
                // The array is indexed by the polyhedron_type value, so its order must follow that
                // enumeration's order.
                constexpr std::array< std::string_view, 4 > KINDS {
                    "tetrahedron ", "hexahedron ", "prism ", "pyramid "
                };
                return concatenate( KINDS[static_cast< std::size_t >(
                                        mesh.polyhedron_type( polyhedron ) )],
                    polyhedron );
            }

            // The unique vertices of the mesh vertices, or nothing when one
            // is unlinked (reported by check_links).
            template < typename Vertices >
            [[nodiscard]] std::optional< absl::InlinedVector< index_t, 4 > >
            unique_vertices(
                const ComponentID& component, const Vertices& vertices ) const
            {
                // The unique vertices keep the order of the mesh vertices. A single unlinked
                // vertex makes the whole result empty.
                absl::InlinedVector< index_t, 4 > uniques;
                for ( const auto v : vertices )
                {
                    const auto unique = brep_.unique_vertex( { component, v } );
                    if ( unique == NO_ID )
                    {
                        return std::nullopt;
                    }
                    uniques.push_back( unique );
                }
                return uniques;
            }

            // Calls `action` with the unique vertices of each polygon of
            // the surface whose vertices are all linked.
            template < typename Action >
            void for_each_linked_polygon(
                const Surface3D& surface, Action&& action )
            {
                // A polygon with any unlinked vertex is skipped, since check_links already reports
                // that vertex.
                const auto& mesh = surface.mesh();
                for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
                {
                    if ( const auto uniques
                        = unique_vertices( surface.component_id(),
                            mesh.polygon_vertices( p ) ) )
                    {
                        action( *uniques );
                    }
                }
            }

            const absl::flat_hash_set< VertexKey >& surface_polygons(
                const Surface3D& surface )
            {
                // Each surface's key set is built on first request and cached by uuid, so a
                // surface shared by several blocks is scanned once. Polygons with more than four
                // vertices get no key and are left out.
                const auto [found, added]
                    = surface_polygons_.try_emplace( surface.id() );
                if ( added )
                {
                    // Named capture: clang 14 cannot capture a structured
                    // binding.
                    for_each_linked_polygon( surface,
                        [&, &keys = found->second]( const auto& uniques )
                        {
                            if ( const auto key = vertex_key( uniques ) )
                            {
                                keys.insert( *key );
                            }
                        } );
                }
                return found->second;
            }

            // A mesh facet that belongs to exactly one checked polyhedron is on the border. Its
            // unique vertices must form a polygon of one of the block's boundary or internal
            // surfaces.
            void check_block_border( const Block3D& block )
            {
                std::vector< const absl::flat_hash_set< VertexKey >* > surfaces;
                for ( const auto& surface : brep_.boundaries( block ) )
                {
                    surfaces.push_back( &surface_polygons( surface ) );
                }
                for ( const auto& surface : brep_.internal_surfaces( block ) )
                {
                    surfaces.push_back( &surface_polygons( surface ) );
                }
                // Each facet by its mesh vertices: how many polyhedra have
                // it, and the first one.
                const auto& mesh = block.mesh();
                // Facets are matched by mesh vertex ids, not unique vertices. Where the mesh has
                // split vertices along an internal surface, both sides count as border and are
                // then matched against that surface's polygons.
                absl::flat_hash_map< VertexKey,
                    std::pair< index_t, PolyhedronFacet > >
                    facets;
                // Polyhedra the predicate rejects add no facets, so the facets of their checked
                // neighbours can show up as border. For example, two tetrahedra sharing a facet
                // give eight facets, one of them counted twice, and six on the border.
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    if ( !is_polyhedron_checked_( block, p ) )
                    {
                        continue;
                    }
                    for ( local_index_t f = 0;
                          f < mesh.nb_polyhedron_facets( p ); ++f )
                    {
                        const PolyhedronFacet facet { p, f };
                        const auto key = vertex_key(
                            mesh.polyhedron_facet_vertices( facet ) );
                        auto& entry = facets.try_emplace( *key, 0, facet )
                                          .first->second;
                        ++entry.first;
                    }
                }
                std::vector< PolyhedronFacet > border;
                for ( const auto& [key, entry] : facets )
                {
                    if ( entry.first == 1 )
                    {
                        border.push_back( entry.second );
                    }
                }
                // The hash map's iteration order is unspecified, so the border is sorted by
                // polyhedron and facet to keep the report order stable.
                std::sort( border.begin(), border.end(),
                    []( const auto& a, const auto& b )
                    {
                        return std::pair { a.polyhedron_id, a.facet_id }
                        < std::pair { b.polyhedron_id, b.facet_id };
                    } );
                for ( const auto& facet : border )
                {
                    const auto uniques = unique_vertices( block.component_id(),
                        mesh.polyhedron_facet_vertices( facet ) );
                    // A facet with an unlinked vertex is skipped; check_links reports that vertex.
                    if ( !uniques )
                    {
                        continue;
                    }
                    const auto key = vertex_key( *uniques );
                    // The facet is reported only when no collected surface has a polygon with the
                    // same set of unique vertices.
                    if ( std::none_of( surfaces.begin(), surfaces.end(),
                             [&key]( const auto* polygons )
                             { return polygons->contains( *key ); } ) )
                    {
                        problems_.add( "border facets off the surfaces",
                            concatenate( label( block.component_id() ),
                                " facet ", facet.facet_id, " of ",
                                polyhedron_text( mesh, facet.polyhedron_id ),
                                " (unique vertices ",
                                absl::StrJoin( *uniques, " " ),
                                ") is on the border of the mesh but is no "
                                "polygon of the block's boundary or internal "
                                "surfaces" ) );
                    }
                }
            }

            const absl::flat_hash_set< std::pair< index_t, index_t > >&
            surface_edges( const Surface3D& surface )
            {
                // The edges are cached per surface like the polygon keys. Each polygon adds its
                // closing edge as well, so a triangle (a, b, c) adds {a, b}, {b, c} and {c, a}.
                const auto [found, added]
                    = surface_edges_.try_emplace( surface.id() );
                if ( added )
                {
                    for_each_linked_polygon( surface,
                        [&, &edges = found->second]( const auto& uniques )
                        {
                            for ( std::size_t e = 0; e < uniques.size(); ++e )
                            {
                                edges.insert( edge_key( uniques[e],
                                    uniques[( e + 1 ) % uniques.size()] ) );
                            }
                        } );
                }
                return found->second;
            }

            // The line's edges are checked against every surface the line bounds and every surface
            // it is embedded in. An edge missing from a surface is reported once for each such
            // surface.
            void check_line_edges( const Line3D& line )
            {
                std::vector< const Surface3D* > surfaces;
                for ( const auto& surface : brep_.incidences( line ) )
                {
                    surfaces.push_back( &surface );
                }
                for ( const auto& surface : brep_.embedding_surfaces( line ) )
                {
                    surfaces.push_back( &surface );
                }
                const auto& mesh = line.mesh();
                for ( index_t e = 0; e < mesh.nb_edges(); ++e )
                {
                    const auto uniques = unique_vertices(
                        line.component_id(), mesh.edge_vertices( e ) );
                    if ( !uniques )
                    {
                        continue;
                    }
                    // An edge has two vertices, and the key ignores their direction, so the edge
                    // matches a polygon edge listed either way.
                    const auto key
                        = edge_key( ( *uniques )[0], ( *uniques )[1] );
                    for ( const auto* surface : surfaces )
                    {
                        if ( !surface_edges( *surface ).contains( key ) )
                        {
                            problems_.add( "line edges off the surfaces",
                                concatenate( label( line.component_id() ),
                                    " edge ", e, " (unique vertices ",
                                    key.first, " ", key.second,
                                    ") is no polygon edge of ",
                                    label( surface->component_id() ) ) );
                        }
                    }
                }
            }

            const BRep& brep_;
            // FunctionRef does not own the callable, so the callable must outlive the checker; the
            // checker is a temporary inside check_brep_consistency, which meets this.
            absl::FunctionRef< bool( const Block3D&, index_t ) >
                is_polyhedron_checked_;
            absl::flat_hash_map< ComponentID, Component > components_;
            double position_tolerance_ { 0 };
            // Node maps: the checks keep pointers to the sets while adding
            // others.
            absl::node_hash_map< uuid, absl::flat_hash_set< VertexKey > >
                surface_polygons_;
            absl::node_hash_map< uuid,
                absl::flat_hash_set< std::pair< index_t, index_t > > >
                surface_edges_;
            Problems problems_;
        };
    } // namespace

    // This overload checks every polyhedron of every block.
    std::vector< std::string > check_brep_consistency( const BRep& brep )
    {
        return check_brep_consistency(
            brep, []( const Block3D&, index_t ) { return true; } );
    }

    std::vector< std::string > check_brep_consistency( const BRep& brep,
        absl::FunctionRef< bool( const Block3D&, index_t ) >
            is_polyhedron_checked )
    {
        // The checker is a temporary and check runs once, which fits take moving the lines out.
        return ConsistencyChecker { brep, is_polyhedron_checked }.check();
    }
} // namespace quarn
