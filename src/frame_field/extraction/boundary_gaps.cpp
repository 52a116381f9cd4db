#include "boundary_gaps.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include <absl/container/inlined_vector.h>

#include <corvane/geometry/coordinate_system.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/model/brep_ray_tracing.hpp>

namespace
{
    using namespace quarn;
    using detail::VertexBlocks;

    // The four corners of a border facet, in the order the bridge is built.
    using FacetCorners = std::array< index_t, 4 >;
    using BridgeVertices = std::array< index_t, 8 >;

    // How far, in element lengths, a partner may lie from a pushed corner.
    constexpr double PARTNER_TOLERANCE { 0.2 };

    // The block a border facet belongs to: the only block of one of its
    // corners, met in walking order, or else the first block that all four
    // corners carry.
    std::optional< uuid > facet_block( const FacetCorners& corners,
        const ReadOnlyAttribute< VertexBlocks >& blocks_containing_vertices )
    {
        absl::flat_hash_map< uuid, index_t > nb_corners_in_block;
        for ( const auto corner : corners )
        {
            const auto& blocks = blocks_containing_vertices.value( corner );
            if ( blocks.size() == 1 )
            {
                return blocks.at( 0 );
            }
            for ( const auto& block : blocks )
            {
                if ( ++nb_corners_in_block[block] == corners.size() )
                {
                    return block;
                }
            }
        }
        return std::nullopt;
    }

    // Joining a vertex twice would make a degenerate hexahedron, on which
    // the next cleaning pass fails.
    bool are_all_distinct( BridgeVertices vertices )
    {
        std::sort( vertices.begin(), vertices.end() );
        return std::adjacent_find( vertices.begin(), vertices.end() )
            == vertices.end();
    }

    // Barycentres of the hexahedra added so far, sorted along x so that a
    // lookup only compares the few lying within the tolerance along x.
    class CreatedBarycenters
    {
    public:
        [[nodiscard]] bool contains( const Point< 3 >& point ) const
        {
            const auto x = point.value( 0 );
            for ( auto it = by_x_.lower_bound( x - GLOBAL_EPSILON );
                  it != by_x_.end() && it->first <= x + GLOBAL_EPSILON; ++it )
            {
                if ( it->second.inexact_equal( point ) )
                {
                    return true;
                }
            }
            return false;
        }

        void add( const Point< 3 >& point )
        {
            by_x_.emplace( point.value( 0 ), point );
        }

    private:
        std::multimap< double, Point< 3 > > by_x_;
    };

    class BoundaryGapCloser
    {
    public:
        BoundaryGapCloser( Hexes& hexes, const NNSearch< 3 >& hex_vertex_search,
            const ReadOnlyAttribute< VertexBlocks >& blocks_containing_vertices,
            const FrameField& frame_field,
            const NNSearch< 3 >& frame_vertex_search, const BRep& brep )
            : hexes_( hexes )
            , mesh_( *hexes.mesh )
            , builder_( *hexes.mesh )
            , hex_vertex_search_( hex_vertex_search )
            , blocks_containing_vertices_( blocks_containing_vertices )
            , frame_field_( frame_field )
            , frame_vertex_search_( frame_vertex_search )
            , brep_( brep )
            , ray_tracing_( brep )
            , block_neighbours_( detail::block_neighbours( brep ) )
        {
        }

        void close_gaps()
        {
            // The hexahedra added here are bridges already: only the ones
            // present at the start are extended.
            const auto nb_hexahedra = mesh_.nb_polyhedra();
            for ( index_t hexahedron = 0; hexahedron < nb_hexahedra;
                  hexahedron++ )
            {
                for ( local_index_t facet = 0;
                      facet < mesh_.nb_polyhedron_facets( hexahedron );
                      facet++ )
                {
                    bridge_facet( { hexahedron, facet } );
                }
            }
        }

    private:
        void bridge_facet( const PolyhedronFacet& facet )
        {
            const auto bridge = find_bridge( facet );
            if ( !bridge )
            {
                return;
            }
            Point< 3 > barycenter;
            for ( const auto vertex : *bridge )
            {
                barycenter += mesh_.point( vertex );
            }
            barycenter /= 8.0;
            // A gap seen from both sides gives the same bridge twice.
            if ( created_barycenters_.contains( barycenter ) )
            {
                return;
            }
            const auto block = first_block_containing( barycenter );
            if ( !block )
            {
                return;
            }
            created_barycenters_.add( barycenter );
            const auto hexahedron = builder_.create_hexahedron( *bridge );
            auto& blocks = hexes_.hex_blocks[hexahedron];
            if ( std::find( blocks.begin(), blocks.end(), *block )
                == blocks.end() )
            {
                blocks.push_back( *block );
            }
            hexes_.block_hexes[*block].push_back( hexahedron );
            link_to_neighbours( hexahedron, *bridge );
        }

        // The vertices of the hexahedron joining a border facet to the
        // vertices waiting across the gap: those first (the bottom face),
        // then the facet's corners above them.
        [[nodiscard]] std::optional< BridgeVertices > find_bridge(
            const PolyhedronFacet& facet ) const
        {
            if ( !mesh_.is_polyhedron_facet_on_border( facet ) )
            {
                return std::nullopt;
            }
            const auto normal = mesh_.polyhedron_facet_normal( facet );
            if ( !normal )
            {
                return std::nullopt;
            }
            const auto vertices = mesh_.polyhedron_facet_vertices( facet );
            if ( vertices.size() != 4 )
            {
                return std::nullopt;
            }
            // The facet turns counter-clockwise seen from the gap; walked
            // the other way round, and with the gap above it, it is the top
            // of a positively oriented hexahedron.
            const FacetCorners corners { vertices[2], vertices[1], vertices[0],
                vertices[3] };
            const auto block
                = facet_block( corners, blocks_containing_vertices_ );
            if ( !block )
            {
                return std::nullopt;
            }
            BridgeVertices bridge;
            for ( local_index_t k = 0; k < 4; k++ )
            {
                const auto partner
                    = find_partner( corners[k], *normal, *block );
                if ( !partner )
                {
                    return std::nullopt;
                }
                bridge[k] = *partner;
                bridge[k + 4] = corners[k];
            }
            if ( !are_all_distinct( bridge ) )
            {
                return std::nullopt;
            }
            return bridge;
        }

        // The element length of the frame nearest to `point`, along `normal`.
        [[nodiscard]] double element_length(
            const Point< 3 >& point, const Vector< 3 >& normal ) const
        {
            const auto& frame = frame_field_.frame(
                frame_vertex_search_.closest_neighbor( point ) );
            const CoordinateSystem< 3 > frame_axes { frame.directions(),
                Point< 3 > {} };
            const Vector< 3 > coordinates { frame_axes.coordinates( normal ) };
            return 1. / coordinates.length();
        }

        // The vertex waiting one element length away from `corner` across
        // the gap, in the facet's block or in a block sharing a boundary
        // surface with it.
        [[nodiscard]] std::optional< index_t > find_partner(
            index_t corner, const Vector< 3 >& normal, const uuid& block ) const
        {
            const auto& point = mesh_.point( corner );
            const auto length = element_length( point, normal );
            // Facet normals point out of their hexahedron, towards the gap.
            const Point< 3 > pushed = point + normal * length;
            const auto neighbours = block_neighbours_.find( block );
            const auto is_compatible
                = [&block, &neighbours, this]( const VertexBlocks& blocks )
            {
                if ( blocks.contains( block ) )
                {
                    return true;
                }
                return neighbours != block_neighbours_.end()
                    && std::any_of( neighbours->second.begin(),
                        neighbours->second.end(),
                        [&blocks]( const uuid& neighbour )
                        { return blocks.contains( neighbour ); } );
            };
            for ( const auto candidate : hex_vertex_search_.radius_neighbors(
                      pushed, PARTNER_TOLERANCE * length ) )
            {
                if ( is_compatible(
                         blocks_containing_vertices_.value( candidate ) ) )
                {
                    return candidate;
                }
            }
            return std::nullopt;
        }

        [[nodiscard]] std::optional< uuid > first_block_containing(
            const Point< 3 >& point ) const
        {
            for ( const auto& block : brep_.blocks() )
            {
                if ( ray_tracing_.is_point_inside_block( point, block ) )
                {
                    return block.id();
                }
            }
            return std::nullopt;
        }

        // Adjacencies are set only between the new hexahedron and the
        // polyhedra around the bridged facet that share a whole face with
        // it, so that facets visited later see the gap closed.
        void link_to_neighbours(
            index_t hexahedron, const BridgeVertices& bridge )
        {
            absl::InlinedVector< index_t, 8 > linked { hexahedron };
            for ( local_index_t k = 4; k < 8; k++ )
            {
                const auto next
                    = static_cast< local_index_t >( k == 7 ? 4 : k + 1 );
                for ( const auto polyhedron :
                    mesh_.polyhedra_around_edge( { bridge[k], bridge[next] } ) )
                {
                    if ( std::find( linked.begin(), linked.end(), polyhedron )
                            == linked.end()
                        && nb_coinciding_vertices( polyhedron, hexahedron )
                            == 4 )
                    {
                        linked.push_back( polyhedron );
                    }
                }
            }
            builder_.compute_polyhedron_adjacencies( linked );
        }

        [[nodiscard]] index_t nb_coinciding_vertices(
            index_t polyhedron, index_t other ) const
        {
            const auto other_vertices = mesh_.polyhedron_vertices( other );
            index_t count { 0 };
            for ( const auto vertex : mesh_.polyhedron_vertices( polyhedron ) )
            {
                for ( const auto other_vertex : other_vertices )
                {
                    if ( mesh_.point( vertex ).inexact_equal(
                             mesh_.point( other_vertex ) ) )
                    {
                        count++;
                    }
                }
            }
            return count;
        }

        Hexes& hexes_;
        const HybridSolid< 3 >& mesh_;
        HybridSolidBuilder< 3 > builder_;
        const NNSearch< 3 >& hex_vertex_search_;
        const ReadOnlyAttribute< VertexBlocks >& blocks_containing_vertices_;
        const FrameField& frame_field_;
        const NNSearch< 3 >& frame_vertex_search_;
        const BRep& brep_;
        BRepRayTracing ray_tracing_;
        absl::flat_hash_map< uuid, VertexBlocks > block_neighbours_;
        CreatedBarycenters created_barycenters_;
    };
} // namespace

namespace quarn::detail
{
    absl::flat_hash_map< uuid, VertexBlocks > block_neighbours(
        const BRep& brep )
    {
        absl::flat_hash_map< uuid, VertexBlocks > neighbours;
        for ( const auto& block : brep.blocks() )
        {
            auto& block_neighbours = neighbours[block.id()];
            for ( const auto& surface : brep.boundaries( block ) )
            {
                for ( const auto& incident : brep.incidences( surface ) )
                {
                    block_neighbours.insert( incident.id() );
                }
            }
        }
        return neighbours;
    }

    void close_boundary_gaps( Hexes& hexes,
        const NNSearch< 3 >& hex_vertex_search,
        const ReadOnlyAttribute< VertexBlocks >& blocks_containing_vertices,
        const FrameField& frame_field, const NNSearch< 3 >& frame_vertex_search,
        const BRep& brep )
    {
        BoundaryGapCloser { hexes, hex_vertex_search,
            blocks_containing_vertices, frame_field, frame_vertex_search, brep }
            .close_gaps();
    }
} // namespace quarn::detail
