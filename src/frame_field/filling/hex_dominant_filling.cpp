#include <quarn/numerics/frame_field/internal/hex_dominant_filling.hpp>

#include <algorithm>
#include <numeric>

#include <absl/container/flat_hash_set.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <corvane/basic/timer.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/mesh/point_set_builder.hpp>
#include <corvane/mesh/edged_curve_builder.hpp>
#include <corvane/mesh/polygonal_surface.hpp>
#include <corvane/mesh/polygonal_surface_builder.hpp>
#include <corvane/model/block.hpp>
#include <corvane/model/brep_builder.hpp>
#include <corvane/model/corner.hpp>
#include <corvane/model/line.hpp>
#include <corvane/model/surface.hpp>
#include <corvane/model/vertex_identifier_builder.hpp>

#include "cavity_model.hpp"
#include "constrained_tetrahedralization.hpp"
#include "pyramid_placement.hpp"

namespace quarn::internal
{
    namespace
    {
        using detail::Coordinates;
        using Quad = std::array< index_t, 4 >;

        Quad sorted( Quad quad )
        {
            std::sort( quad.begin(), quad.end() );
            return quad;
        }

        struct BlockCells
        {
            std::vector< PolyhedronType > types;
            std::vector< PolyhedronVertices > vertices;

            void add( PolyhedronType type, PolyhedronVertices cell )
            {
                types.push_back( type );
                vertices.push_back( std::move( cell ) );
            }
        };

        // Local vertices of one component mesh, in order of first use.
        struct LocalVertices
        {
            absl::flat_hash_map< index_t, index_t > local;
            std::vector< index_t > global;
            index_t operator()( index_t v )
            {
                const auto [it, inserted] = local.try_emplace(
                    v, static_cast< index_t >( global.size() ) );
                if ( inserted )
                {
                    global.push_back( v );
                }
                return it->second;
            }
        };

        class CavityFiller
        {
        public:
            CavityFiller( const BRep& tetrahedral, const BRep& hexahedral,
                HexDominantFillingReport& report )
                : input_( tetrahedral )
                , hexahedral_( hexahedral )
                , report_( report )
                , vertices_( tetrahedral, hexahedral )
            {
                index_t s { 0 };
                for ( const auto& surface : input_.surfaces() )
                {
                    surface_index_.emplace( surface.id(), s++ );
                }
            }

            BRep fill()
            {
                boundary_ = detail::build_cavity_boundary(
                    input_, hexahedral_, vertices_ );
                index_block_faces();
                const auto hexahedral_blocks = hexahedral_.blocks();
                auto output = hexahedral_blocks.begin();
                for ( const auto& block : input_.blocks() )
                {
                    fill_block( block, *output );
                    ++output;
                }
                return build_model();
            }

        private:
            std::vector< index_t > block_uniques(
                const Block3D& block ) const
            {
                std::vector< index_t > uniques( block.mesh().nb_vertices() );
                for ( index_t v = 0; v < uniques.size(); ++v )
                {
                    uniques[v] = hexahedral_.unique_vertex(
                        { block.component_id(), v } );
                }
                return uniques;
            }

            // Hexahedron faces on a block's border, keyed by their sorted
            // vertices, in the hexahedron's outward order.
            void index_block_faces()
            {
                for ( const auto& block : hexahedral_.blocks() )
                {
                    const auto& mesh = block.mesh();
                    const auto uniques = block_uniques( block );
                    for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                    {
                        for ( local_index_t f = 0;
                              f < mesh.nb_polyhedron_facets( p ); ++f )
                        {
                            if ( !mesh.is_polyhedron_facet_on_border( { p, f } ) )
                            {
                                continue;
                            }
                            const auto facet
                                = mesh.polyhedron_facet_vertices( { p, f } );
                            Quad quad {};
                            for ( local_index_t v = 0; v < 4; ++v )
                            {
                                quad[v] = uniques[facet[v]];
                            }
                            border_faces_.emplace( sorted( quad ), quad );
                        }
                    }
                }
            }

            void fill_block( const Block3D& block, const Block3D& hexahedral )
            {
                auto& cells = cells_.emplace_back();
                const auto& mesh = hexahedral.mesh();
                const auto uniques = block_uniques( hexahedral );
                absl::flat_hash_set< Quad > own_faces;
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    PolyhedronVertices hexahedron;
                    for ( const auto v : mesh.polyhedron_vertices( p ) )
                    {
                        hexahedron.push_back( uniques[v] );
                    }
                    cells.add( PolyhedronType::hexahedron, hexahedron );
                    for ( local_index_t f = 0; f < 6; ++f )
                    {
                        const auto facet
                            = mesh.polyhedron_facet_vertices( { p, f } );
                        own_faces.insert( sorted( { uniques[facet[0]],
                            uniques[facet[1]], uniques[facet[2]],
                            uniques[facet[3]] } ) );
                    }
                }
                report_.hexahedra += mesh.nb_polyhedra();

                std::vector< std::array< index_t, 3 > > triangles;
                absl::flat_hash_set< Quad > surface_quads;
                std::vector< Quad > cavity_quads;
                const auto add_surface = [&]( const Surface3D& surface )
                {
                    for ( const auto& polygon :
                        boundary_.surfaces[surface_index_.at( surface.id() )] )
                    {
                        if ( polygon.size() == 3 )
                        {
                            triangles.push_back(
                                { polygon[0], polygon[1], polygon[2] } );
                            continue;
                        }
                        const auto key = sorted(
                            { polygon[0], polygon[1], polygon[2], polygon[3] } );
                        surface_quads.insert( key );
                        if ( own_faces.contains( key ) )
                        {
                            continue;
                        }
                        // Another block's hexahedron: its outward face
                        // looks into this block.
                        const auto other = border_faces_.find( key );
                        if ( other != border_faces_.end() )
                        {
                            cavity_quads.push_back( other->second );
                        }
                    }
                };
                for ( const auto& surface : input_.boundaries( block ) )
                {
                    add_surface( surface );
                }
                for ( const auto& surface : input_.internal_surfaces( block ) )
                {
                    add_surface( surface );
                }
                std::vector< Coordinates > holes;
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    for ( local_index_t f = 0; f < 6; ++f )
                    {
                        if ( !mesh.is_polyhedron_facet_on_border( { p, f } ) )
                        {
                            continue;
                        }
                        const auto facet
                            = mesh.polyhedron_facet_vertices( { p, f } );
                        const Quad quad { uniques[facet[0]], uniques[facet[1]],
                            uniques[facet[2]], uniques[facet[3]] };
                        if ( !surface_quads.contains( sorted( quad ) ) )
                        {
                            cavity_quads.push_back( quad );
                        }
                    }
                }
                for ( const auto p : hexahedra_component_seeds( mesh ) )
                {
                    const auto centre = mesh.polyhedron_barycenter( p );
                    holes.push_back( { centre.value( 0 ), centre.value( 1 ),
                        centre.value( 2 ) } );
                }
                if ( cavity_quads.empty() && triangles.empty() )
                {
                    return;
                }
                auto pyramids = detail::place_pyramids(
                    vertices_, cavity_quads, triangles );
                report_.lowered_pyramids += pyramids.nb_lowered;
                for ( index_t q = 0; q < cavity_quads.size(); ++q )
                {
                    const auto& quad = cavity_quads[q];
                    const auto apex = pyramids.apexes[q];
                    cells.add( PolyhedronType::pyramid,
                        { quad[0], quad[1], quad[2], quad[3], apex } );
                    for ( local_index_t e = 0; e < 4; ++e )
                    {
                        triangles.push_back(
                            { quad[e], quad[( e + 1 ) % 4], apex } );
                    }
                }
                report_.pyramids += static_cast< index_t >( cavity_quads.size() );
                for ( const auto& tetrahedron :
                    detail::tetrahedralize_cavity( vertices_, triangles, holes ) )
                {
                    cells.add( PolyhedronType::tetrahedron,
                        { tetrahedron[0], tetrahedron[1], tetrahedron[2],
                            tetrahedron[3] } );
                    ++report_.tetrahedra;
                }
            }

            // One hexahedron per group of hexahedra joined by faces.
            static std::vector< index_t > hexahedra_component_seeds(
                const SolidMesh< 3 >& mesh )
            {
                std::vector< index_t > parent( mesh.nb_polyhedra() );
                std::iota( parent.begin(), parent.end(), 0 );
                const auto find = [&parent]( index_t p )
                {
                    while ( parent[p] != p )
                    {
                        parent[p] = parent[parent[p]];
                        p = parent[p];
                    }
                    return p;
                };
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    for ( local_index_t f = 0; f < 6; ++f )
                    {
                        if ( const auto other
                             = mesh.polyhedron_adjacent( { p, f } ) )
                        {
                            const auto a = find( p );
                            const auto b = find( *other );
                            parent[std::max( a, b )] = std::min( a, b );
                        }
                    }
                }
                std::vector< index_t > seeds;
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    if ( find( p ) == p )
                    {
                        seeds.push_back( p );
                    }
                }
                return seeds;
            }

            Point< 3 > point( index_t v ) const
            {
                const auto& p = vertices_.points[v];
                return Point< 3 > { { p[0], p[1], p[2] } };
            }

            // The local vertex of `v`, its point created in the mesh on
            // first use.
            template < typename Builder >
            index_t local_vertex(
                LocalVertices& locals, index_t v, Builder& builder ) const
            {
                const auto before = locals.global.size();
                const auto local = locals( v );
                if ( locals.global.size() > before )
                {
                    builder.create_point( point( v ) );
                }
                return local;
            }

            BRep build_model() const
            {
                const auto nb = static_cast< index_t >( vertices_.points.size() );
                std::vector< bool > used( nb, false );
                for ( const auto& corner : boundary_.corners )
                {
                    for ( const auto v : corner )
                    {
                        used[v] = true;
                    }
                }
                for ( const auto& line : boundary_.lines )
                {
                    for ( const auto& edge : line )
                    {
                        used[edge[0]] = used[edge[1]] = true;
                    }
                }
                for ( const auto& surface : boundary_.surfaces )
                {
                    for ( const auto& polygon : surface )
                    {
                        for ( const auto v : polygon )
                        {
                            used[v] = true;
                        }
                    }
                }
                for ( const auto& block : cells_ )
                {
                    for ( const auto& cell : block.vertices )
                    {
                        for ( const auto v : cell )
                        {
                            used[v] = true;
                        }
                    }
                }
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
                builder.copy_components( input_ );
                VertexIdentifierBuilder identifier { model };
                identifier.create_unique_vertices( nb_unique );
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
                    for ( const auto v : boundary_.corners[c] )
                    {
                        local_vertex( locals, v, *mesh_builder );
                    }
                    link( corner.component_id(), locals );
                    ++c;
                }
                index_t l { 0 };
                for ( const auto& line : model.lines() )
                {
                    auto mesh_builder = builder.line_mesh_builder( line.id() );
                    LocalVertices locals;
                    for ( const auto& edge : boundary_.lines[l] )
                    {
                        std::array< index_t, 2 > ends {};
                        for ( local_index_t e = 0; e < 2; ++e )
                        {
                            ends[e]
                                = local_vertex( locals, edge[e], *mesh_builder );
                        }
                        mesh_builder->create_edge( ends[0], ends[1] );
                    }
                    link( line.component_id(), locals );
                    ++l;
                }
                index_t s { 0 };
                for ( const auto& surface : model.surfaces() )
                {
                    auto mesh = PolygonalSurface< 3 >::create();
                    auto mesh_builder = PolygonalSurfaceBuilder< 3 >::create( *mesh );
                    LocalVertices locals;
                    for ( const auto& polygon : boundary_.surfaces[s] )
                    {
                        absl::InlinedVector< index_t, 4 > local;
                        for ( const auto v : polygon )
                        {
                            local.push_back(
                                local_vertex( locals, v, *mesh_builder ) );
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
                    auto mesh = HybridSolid< 3 >::create();
                    auto mesh_builder = HybridSolidBuilder< 3 >::create( *mesh );
                    LocalVertices locals;
                    const auto& cells = cells_[b];
                    mesh_builder->reserve_polyhedra(
                        static_cast< index_t >( cells.types.size() ) );
                    for ( index_t p = 0; p < cells.types.size(); ++p )
                    {
                        auto local = cells.vertices[p];
                        for ( auto& v : local )
                        {
                            v = local_vertex( locals, v, *mesh_builder );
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

            const BRep& input_;
            const BRep& hexahedral_;
            HexDominantFillingReport& report_;
            detail::CavityVertices vertices_;
            detail::CavityBoundary boundary_;
            absl::flat_hash_map< uuid, index_t > surface_index_;
            absl::flat_hash_map< Quad, Quad > border_faces_;
            std::vector< BlockCells > cells_;
        };
    } // namespace

    BRep fill_hexahedral_cavities( const BRep& tetrahedral,
        const BRep& hexahedral, HexDominantFillingReport* report )
    {
        const Timer timer;
        HexDominantFillingReport local;
        auto& counts = report ? *report : local;
        counts = {};
        auto model = CavityFiller { tetrahedral, hexahedral, counts }.fill();
        Logger::info( "[HexDominantFilling] ", counts.hexahedra,
            " hexahedra, ", counts.pyramids, " pyramids (",
            counts.lowered_pyramids, " lowered), ", counts.tetrahedra,
            " tetrahedra in ", timer.duration() );
        return model;
    }
} // namespace quarn::internal

namespace quarn::internal
{
    bool can_fill_hexahedral_cavities()
    {
#ifdef QUARN_WITH_TETGEN
        return true;
#else
        return false;
#endif
    }
} // namespace quarn::internal
