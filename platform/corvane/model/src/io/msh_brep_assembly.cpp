/*
 * Converts parsed msh content into a BRep through its builder. Every entity of dimension 0 to 3
 * becomes one component, created in file order so that `ids_[dimension][entity]` maps file entity
 * indices to component ids. Names come from physical groups, and boundary and internal relations
 * are added next. Each entity then gets its own mesh, whose vertices are the nodes its elements
 * use in order of first use, each linked to a unique vertex shared by every component using that
 * node. Unique vertex numbering and all components must exist before meshes are built, since
 * building reads both.
 */
#include "msh_brep_assembly.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/types/span.h>

#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/edged_curve_builder.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/mesh/point_set_builder.hpp>
#include <corvane/mesh/polygonal_surface_builder.hpp>
#include <corvane/mesh/tetrahedral_solid_builder.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>
#include <corvane/model/brep_builder.hpp>

#include "msh_embeddings.hpp"

namespace quarn::detail
{
    namespace
    {
        // Six times the tetrahedron's signed volume, positive when p3 lies on the side that
        // (p1−p0)×(p2−p0) points to.
        double signed_volume( const Point< 3 >& p0, const Point< 3 >& p1,
            const Point< 3 >& p2, const Point< 3 >& p3 )
        {
            return Vector< 3 > { p0, p1 }.dot(
                Vector< 3 > { p0, p2 }.cross( Vector< 3 > { p0, p3 } ) );
        }

        class MshBRepAssembler
        {
        public:
            // Both node tables start at NO_ID for every node of the file.
            MshBRepAssembler( const MshContent& content, BRep& brep )
                : content_( content )
                , builder_ { brep }
                , local_vertex_( content.node_points.size(), NO_ID )
                , unique_vertex_( content.node_points.size(), NO_ID )
            {
            }

            // Names and relations refer to components, so every component is created first, and
            // every unique vertex exists before any mesh links to it. Meshes are built by
            // increasing dimension.
            void assemble()
            {
                const auto nb_unique_vertices = number_unique_vertices();
                add_components();
                name_components();
                add_boundaries();
                add_internals();
                builder_.create_unique_vertices( nb_unique_vertices );
                for ( index_t e = 0; e < content_.entities[0].size(); ++e )
                {
                    build_corner( e );
                }
                for ( index_t e = 0; e < content_.entities[1].size(); ++e )
                {
                    build_line( e );
                }
                for ( index_t e = 0; e < content_.entities[2].size(); ++e )
                {
                    build_surface( e );
                }
                for ( index_t e = 0; e < content_.entities[3].size(); ++e )
                {
                    build_block( e );
                }
            }

        private:
            // The nodes some element uses, by increasing tag.
            index_t number_unique_vertices()
            {
                // Element nodes are indices into `node_points`, not file tags.
                std::vector< bool > used( content_.node_points.size(), false );
                for ( const auto& entities : content_.entities )
                {
                    for ( const auto& entity : entities )
                    {
                        for ( const auto node : entity.element_nodes )
                        {
                            used[node] = true;
                        }
                    }
                }
                std::vector< index_t > nodes;
                for ( index_t node = 0; node < used.size(); ++node )
                {
                    if ( used[node] )
                    {
                        nodes.push_back( node );
                    }
                }
                // Example: used nodes with tags 7, 3 and 9 get unique vertices 1, 0 and 2, while
                // unused nodes keep NO_ID.
                std::sort( nodes.begin(), nodes.end(),
                    [this]( index_t a, index_t b )
                    { return content_.node_tags[a] < content_.node_tags[b]; } );
                for ( index_t u = 0; u < nodes.size(); ++u )
                {
                    unique_vertex_[nodes[u]] = u;
                }
                return static_cast< index_t >( nodes.size() );
            }

            void add_components()
            {
                // Components are appended in entity order, so each position in `ids_` matches its
                // entity index.
                for ( index_t dimension = 0; dimension < 4; ++dimension )
                {
                    for ( std::size_t e = 0;
                          e < content_.entities[dimension].size(); ++e )
                    {
                        switch ( dimension )
                        {
                        case 0:
                            ids_[0].push_back( builder_.add_corner() );
                            break;
                        case 1:
                            ids_[1].push_back( builder_.add_line() );
                            break;
                        case 2:
                            ids_[2].push_back( builder_.add_surface() );
                            break;
                        default:
                            ids_[3].push_back( builder_.add_block() );
                        }
                    }
                }
            }

            // A physical group names its entity only when it holds one.
            void name_components()
            {
                if ( content_.physical_names.empty() )
                {
                    return;
                }
                // For one dimension and physical tag, counts the entities that carry it and
                // remembers the last of them.
                struct Group
                {
                    index_t nb_entities { 0 };
                    index_t entity { NO_ID };
                };
                absl::flat_hash_map< std::pair< std::int32_t, std::int32_t >,
                    Group >
                    groups;
                for ( std::int32_t dimension = 0; dimension < 4; ++dimension )
                {
                    const auto& entities = content_.entities[dimension];
                    for ( index_t e = 0; e < entities.size(); ++e )
                    {
                        for ( const auto physical : entities[e].physical_tags )
                        {
                            // A physical tag and its negative share one group, since only the
                            // absolute value is kept.
                            auto& group = groups[{ dimension,
                                static_cast< std::int32_t >(
                                    std::llabs( physical ) ) }];
                            ++group.nb_entities;
                            group.entity = e;
                        }
                    }
                }
                for ( const auto& [key, group] : groups )
                {
                    const auto name = content_.physical_names.find( key );
                    // Groups with several entities, or with no name, leave their components
                    // unnamed.
                    if ( group.nb_entities == 1
                        && name != content_.physical_names.end() )
                    {
                        builder_.set_name(
                            ids_[key.first][group.entity], name->second );
                    }
                }
            }

            void add_boundaries()
            {
                for ( index_t dimension = 1; dimension < 4; ++dimension )
                {
                    const auto& entities = content_.entities[dimension];
                    for ( index_t e = 0; e < entities.size(); ++e )
                    {
                        const auto& id = ids_[dimension][e];
                        // Boundary indices point into the entities one dimension lower: corners
                        // for lines, lines for surfaces, surfaces for blocks.
                        for ( const auto b : entities[e].boundaries )
                        {
                            const auto& boundary = ids_[dimension - 1][b];
                            if ( dimension == 1 )
                            {
                                builder_.add_corner_line_boundary_relationship(
                                    boundary, id );
                            }
                            else if ( dimension == 2 )
                            {
                                builder_.add_line_surface_boundary_relationship(
                                    boundary, id );
                            }
                            else
                            {
                                builder_
                                    .add_surface_block_boundary_relationship(
                                        boundary, id );
                            }
                        }
                    }
                }
            }

            void add_internals()
            {
                for ( const auto& embedding : find_msh_embeddings( content_ ) )
                {
                    const auto& inner
                        = ids_[embedding.dimension][embedding.entity];
                    const auto& host
                        = ids_[embedding.host_dimension][embedding.host];
                    // Pairs are keyed by dimension * 4 + host dimension, so 2 is a corner in a
                    // surface and 7 a line in a block; the remaining pair, a surface in a block,
                    // is the default.
                    switch (
                        embedding.dimension * 4 + embedding.host_dimension )
                    {
                    case 0 * 4 + 2:
                        builder_.add_corner_surface_internal_relationship(
                            inner, host );
                        break;
                    case 0 * 4 + 3:
                        builder_.add_corner_block_internal_relationship(
                            inner, host );
                        break;
                    case 1 * 4 + 2:
                        builder_.add_line_surface_internal_relationship(
                            inner, host );
                        break;
                    case 1 * 4 + 3:
                        builder_.add_line_block_internal_relationship(
                            inner, host );
                        break;
                    default:
                        builder_.add_surface_block_internal_relationship(
                            inner, host );
                    }
                }
            }

            // The entity's nodes in order of first use: its mesh vertices.
            std::vector< index_t > mesh_vertices( const MshEntity& entity )
            {
                // Requires every `local_vertex_` entry to be NO_ID on entry, which `link`
                // restores. Example: element nodes 5, 2, 5, 8 give vertices 5, 2, 8 with local
                // indices 0, 1, 2.
                std::vector< index_t > vertices;
                for ( const auto node : entity.element_nodes )
                {
                    if ( local_vertex_[node] == NO_ID )
                    {
                        local_vertex_[node]
                            = static_cast< index_t >( vertices.size() );
                        vertices.push_back( node );
                    }
                }
                return vertices;
            }

            // Links the mesh vertices to their unique vertices and clears
            // the node-to-vertex table for the next entity.
            void link( const ComponentType& type, const uuid& id,
                const std::vector< index_t >& vertices )
            {
                // Must run after the mesh is built, because building reads the `local_vertex_`
                // entries this resets. Mesh vertex v is the v-th node of `vertices`.
                const ComponentID component { type, id };
                for ( index_t v = 0; v < vertices.size(); ++v )
                {
                    builder_.set_unique_vertex(
                        { component, v }, unique_vertex_[vertices[v]] );
                    local_vertex_[vertices[v]] = NO_ID;
                }
            }

            void build_corner( index_t e )
            {
                // A corner's mesh holds only the points of its nodes, with no elements.
                const auto vertices = mesh_vertices( content_.entities[0][e] );
                auto mesh = PointSet< 3 >::create();
                PointSetBuilder< 3 > mesh_builder { *mesh };
                for ( const auto node : vertices )
                {
                    mesh_builder.create_point( content_.node_points[node] );
                }
                builder_.update_corner_mesh( ids_[0][e], std::move( mesh ) );
                link( Corner3D::component_type_static(), ids_[0][e], vertices );
            }

            void build_line( index_t e )
            {
                const auto& entity = content_.entities[1][e];
                const auto vertices = mesh_vertices( entity );
                auto mesh = EdgedCurve< 3 >::create();
                EdgedCurveBuilder< 3 > mesh_builder { *mesh };
                for ( const auto node : vertices )
                {
                    mesh_builder.create_point( content_.node_points[node] );
                }
                // Only the first two nodes of each element form its edge.
                for ( index_t s = 0; s < entity.nb_elements(); ++s )
                {
                    const auto* nodes
                        = &entity.element_nodes[entity.element_offsets[s]];
                    mesh_builder.create_edge(
                        local_vertex_[nodes[0]], local_vertex_[nodes[1]] );
                }
                builder_.update_line_mesh( ids_[1][e], std::move( mesh ) );
                link( Line3D::component_type_static(), ids_[1][e], vertices );
            }

            void build_surface( index_t e )
            {
                const auto& entity = content_.entities[2][e];
                const auto vertices = mesh_vertices( entity );
                // Example: 4 elements holding 12 nodes build a triangulated surface; any other
                // node total builds a polygonal one.
                const bool triangles_only
                    = entity.element_nodes.size() == 3 * entity.nb_elements();
                std::unique_ptr< SurfaceMesh< 3 > > surface;
                if ( triangles_only )
                {
                    auto mesh = TriangulatedSurface< 3 >::create();
                    TriangulatedSurfaceBuilder< 3 > mesh_builder { *mesh };
                    add_polygons( entity, vertices, mesh_builder,
                        [&mesh_builder]( absl::Span< const index_t > polygon ) {
                            mesh_builder.create_triangle(
                                { polygon[0], polygon[1], polygon[2] } );
                        } );
                    surface = std::move( mesh );
                }
                else
                {
                    auto mesh = PolygonalSurface< 3 >::create();
                    PolygonalSurfaceBuilder< 3 > mesh_builder { *mesh };
                    add_polygons( entity, vertices, mesh_builder,
                        [&mesh_builder]( absl::Span< const index_t > polygon )
                        { mesh_builder.create_polygon( polygon ); } );
                    surface = std::move( mesh );
                }
                builder_.update_surface_mesh(
                    ids_[2][e], std::move( surface ) );
                link(
                    Surface3D::component_type_static(), ids_[2][e], vertices );
            }

            template < typename Builder, typename Create >
            void add_polygons( const MshEntity& entity,
                const std::vector< index_t >& vertices, Builder& mesh_builder,
                Create create )
            {
                for ( const auto node : vertices )
                {
                    mesh_builder.create_point( content_.node_points[node] );
                }
                // Polygons hold at most four nodes, and the span passes only the first `size` of
                // them.
                std::array< index_t, 4 > polygon {};
                for ( index_t p = 0; p < entity.nb_elements(); ++p )
                {
                    const auto begin = entity.element_offsets[p];
                    // Offsets hold one more entry than there are elements, the last marking the
                    // end of the node list.
                    const auto size = entity.element_offsets[p + 1] - begin;
                    for ( index_t v = 0; v < size; ++v )
                    {
                        polygon[v]
                            = local_vertex_[entity.element_nodes[begin + v]];
                    }
                    create( absl::MakeConstSpan( polygon.data(), size ) );
                }
                // Adjacencies are computed once, after every polygon exists.
                mesh_builder.compute_polygon_adjacencies();
            }

            void build_block( index_t e )
            {
                const auto& entity = content_.entities[3][e];
                const auto vertices = mesh_vertices( entity );
                const auto& offsets = entity.element_offsets;
                // Any two consecutive offsets not four apart reveal a non-tetrahedral element; an
                // entity with no elements counts as tetrahedral.
                const auto has_other_kinds
                    = std::adjacent_find( offsets.begin(), offsets.end(),
                          []( index_t a, index_t b ) { return b - a != 4; } )
                    != offsets.end();
                // Tetrahedral blocks keep the compact tetrahedral solid that
                // frame fields work on; other kinds need a hybrid one.
                std::unique_ptr< SolidMesh< 3 > > mesh;
                if ( has_other_kinds )
                {
                    auto hybrid = HybridSolid< 3 >::create();
                    HybridSolidBuilder< 3 > mesh_builder { *hybrid };
                    fill_block( mesh_builder, entity, vertices );
                    mesh = std::move( hybrid );
                }
                else
                {
                    auto tetrahedral = TetrahedralSolid< 3 >::create();
                    TetrahedralSolidBuilder< 3 > mesh_builder { *tetrahedral };
                    fill_block( mesh_builder, entity, vertices );
                    mesh = std::move( tetrahedral );
                }
                builder_.update_block_mesh( ids_[3][e], std::move( mesh ) );
                link( Block3D::component_type_static(), ids_[3][e], vertices );
            }

            // Each volume kind of the file has its own count of nodes.
            static PolyhedronType polyhedron_type_of_size( index_t nb_nodes )
            {
                // 5 nodes make a pyramid, 6 a prism, and any other count a hexahedron.
                switch ( nb_nodes )
                {
                case 5:
                    return PolyhedronType::pyramid;
                case 6:
                    return PolyhedronType::prism;
                default:
                    return PolyhedronType::hexahedron;
                }
            }

            template < typename Builder >
            void fill_block( Builder& mesh_builder, const MshEntity& entity,
                const std::vector< index_t >& vertices )
            {
                for ( const auto node : vertices )
                {
                    mesh_builder.create_point( content_.node_points[node] );
                }
                mesh_builder.reserve_polyhedra( entity.nb_elements() );
                const auto& offsets = entity.element_offsets;
                for ( index_t p = 0; p < entity.nb_elements(); ++p )
                {
                    const auto* nodes = &entity.element_nodes[offsets[p]];
                    // Only the hybrid builder takes other polyhedra, since every element of a
                    // tetrahedral block has four nodes.
                    if constexpr ( std::is_same_v< Builder,
                                       HybridSolidBuilder< 3 > > )
                    {
                        const auto nb = offsets[p + 1] - offsets[p];
                        if ( nb != 4 )
                        {
                            PolyhedronVertices polyhedron( nb );
                            for ( local_index_t v = 0; v < nb; ++v )
                            {
                                polyhedron[v] = local_vertex_[nodes[v]];
                            }
                            mesh_builder.create_polyhedron(
                                polyhedron_type_of_size( nb ), polyhedron );
                            continue;
                        }
                    }
                    std::array< index_t, 4 > tetrahedron {
                        local_vertex_[nodes[0]], local_vertex_[nodes[1]],
                        local_vertex_[nodes[2]], local_vertex_[nodes[3]]
                    };
                    // Swapping the last two vertices of a negatively oriented tetrahedron makes
                    // its signed volume positive; flat ones keep their order.
                    if ( signed_volume( content_.node_points[nodes[0]],
                             content_.node_points[nodes[1]],
                             content_.node_points[nodes[2]],
                             content_.node_points[nodes[3]] )
                        < 0 )
                    {
                        std::swap( tetrahedron[2], tetrahedron[3] );
                    }
                    mesh_builder.create_tetrahedron( tetrahedron );
                }
                // Adjacencies are computed once, after every polyhedron exists.
                mesh_builder.compute_polyhedron_adjacencies();
            }

            const MshContent& content_;
            BRepBuilder builder_;
            // Component ids by dimension, then by entity index.
            std::array< std::vector< uuid >, 4 > ids_;
            // Scratch table node -> vertex of the mesh being built.
            std::vector< index_t > local_vertex_;
            // Maps each node to its unique vertex, NO_ID for nodes that no element uses.
            std::vector< index_t > unique_vertex_;
        };
    } // namespace

    BRep build_brep_from_msh( const MshContent& content )
    {
        BRep brep;
        // The assembler fills `brep` through its builder and is discarded once `assemble` returns.
        MshBRepAssembler { content, brep }.assemble();
        return brep;
    }
} // namespace quarn::detail
