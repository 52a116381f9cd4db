#include "well_hexes.hpp"

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include <absl/algorithm/container.h>

#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/edged_curve.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/model/corner.hpp>
#include <corvane/model/line.hpp>

namespace quarn::detail
{
    namespace
    {
        struct SectionAxes
        {
            Vector< 3 > u;
            Vector< 3 > v;
        };

        // Two unit axes across the unit direction t, with u x v = t. The
        // auxiliary axis is kept away from t so that t x g never vanishes.
        SectionAxes section_axes( const Vector< 3 >& t )
        {
            const auto auxiliary = std::fabs( t.value( 0 ) ) < 0.9
                ? Vector< 3 > { { 1, 0, 0 } }
                : Vector< 3 > { { 0, 1, 0 } };
            const auto u = t.cross( auxiliary ).normalize();
            return { u, t.cross( u ).normalize() };
        }

        // From a line vertex to the other end of its first edge.
        Vector< 3 > first_edge_vector(
            const EdgedCurve< 3 >& mesh, index_t vertex )
        {
            const auto& leaving = mesh.edges_around_vertex( vertex ).front();
            return Vector< 3 > { mesh.point( vertex ),
                mesh.point( mesh.edge_vertex( leaving.opposite() ) ) };
        }

        // The direction flipped, if need be, to go the way of the walk: the
        // hexahedron between two sections is positively oriented only when
        // both sections face the way the column grows.
        Vector< 3 > along_walk(
            const Vector< 3 >& direction, const Vector< 3 >& walk )
        {
            return direction.dot( walk ) < 0 ? -direction : direction;
        }

        using Section = std::array< index_t, 4 >;

        class WellColumns
        {
        public:
            WellColumns( Hexes& hexes, const BRep& brep,
                const Metric< 3 >& metric,
                const NNSearch< 3 >& hex_vertex_search,
                const ReadOnlyAttribute< SmallSet< uuid, 10 > >&
                    blocks_containing_vertices )
                : hexes_( hexes )
                , builder_( HybridSolidBuilder< 3 >::create( *hexes.mesh ) )
                , brep_( brep )
                , metric_( metric )
                , hex_vertex_search_( hex_vertex_search )
                , blocks_containing_vertices_( blocks_containing_vertices )
            {
            }

            void build_column( const Block3D& block, const Line3D& line )
            {
                const auto start = start_vertex( line );
                const auto& mesh = line.mesh();
                if ( !start || mesh.is_vertex_isolated( *start ) )
                {
                    return;
                }
                auto leaving = mesh.edges_around_vertex( *start ).front();
                previous_u_.reset();
                auto from = *start;
                auto to = mesh.edge_vertex( leaving.opposite() );
                auto previous = create_section( mesh.point( from ),
                    along_walk( end_direction( line, from ),
                        Vector< 3 > {
                            mesh.point( from ), mesh.point( to ) } ) );
                // A closed line would bring the walk back forever: it ends
                // on its first return to a vertex.
                std::vector< bool > visited( mesh.nb_vertices(), false );
                visited[from] = true;
                while ( true )
                {
                    const Vector< 3 > arrival { mesh.point( from ),
                        mesh.point( to ) };
                    const auto& around = mesh.edges_around_vertex( to );
                    const auto far_end = around.size() < 2;
                    const auto section = create_section( mesh.point( to ),
                        far_end
                            ? along_walk( end_direction( line, to ), arrival )
                            : arrival );
                    const auto hex = builder_->create_hexahedron(
                        { previous[0], previous[1], previous[2], previous[3],
                            section[0], section[1], section[2], section[3] } );
                    wells_.push_back( hex );
                    assign_blocks( hex, block.id() );
                    if ( far_end || visited[to] )
                    {
                        return;
                    }
                    visited[to] = true;
                    leaving = around.front().edge_id == leaving.edge_id
                        ? around.back()
                        : around.front();
                    from = to;
                    to = mesh.edge_vertex( leaving.opposite() );
                    previous = section;
                }
            }

            std::vector< index_t > take_wells()
            {
                return std::move( wells_ );
            }

        private:
            // The first line vertex on a model corner.
            std::optional< index_t > start_vertex( const Line3D& line ) const
            {
                const auto corner = Corner3D::component_type_static();
                for ( index_t vertex = 0; vertex < line.mesh().nb_vertices();
                      ++vertex )
                {
                    const auto unique = brep_.unique_vertex(
                        { line.component_id(), vertex } );
                    if ( unique != NO_ID
                        && brep_.has_component_mesh_vertices( unique, corner ) )
                    {
                        return vertex;
                    }
                }
                return std::nullopt;
            }

            // The line direction at an end of the line. Where exactly two
            // lines meet there, the direction through their junction.
            Vector< 3 > end_direction(
                const Line3D& line, index_t vertex ) const
            {
                const auto unique
                    = brep_.unique_vertex( { line.component_id(), vertex } );
                if ( unique != NO_ID )
                {
                    const auto ends = brep_.component_mesh_vertices(
                        unique, Line3D::component_type_static() );
                    if ( ends.size() == 2 )
                    {
                        const auto& first
                            = brep_.line( ends[0].component_id.id() ).mesh();
                        const auto& second
                            = brep_.line( ends[1].component_id.id() ).mesh();
                        if ( !first.is_vertex_isolated( ends[0].vertex )
                            && !second.is_vertex_isolated( ends[1].vertex ) )
                        {
                            return first_edge_vector( first, ends[0].vertex )
                                - first_edge_vector( second, ends[1].vertex );
                        }
                    }
                }
                return first_edge_vector( line.mesh(), vertex );
            }

            // The rectangle across `direction` at `centre`, its sides the
            // metric's lengths along the axes, turning counter-clockwise
            // about the direction.
            Section create_section(
                const Point< 3 >& centre, const Vector< 3 >& direction )
            {
                const auto axes = carried_axes( direction.normalize() );
                const auto half_u
                    = axes.u * ( metric_.length( centre, axes.u ) / 2 );
                const auto half_v
                    = axes.v * ( metric_.length( centre, axes.v ) / 2 );
                return { builder_->create_point( centre - half_u - half_v ),
                    builder_->create_point( centre + half_u - half_v ),
                    builder_->create_point( centre + half_u + half_v ),
                    builder_->create_point( centre - half_u + half_v ) };
            }

            // The blocks of the nearest hexahedral vertex found before this
            // stage; without one that knows its blocks, the well belongs to
            // the block of its line.
            void assign_blocks( index_t hex, const uuid& line_block )
            {
                if ( hex_vertex_search_.nb_points() > 0 )
                {
                    const auto& blocks = blocks_containing_vertices_.value(
                        hex_vertex_search_.closest_neighbor(
                            hexes_.mesh->polyhedron_barycenter( hex ) ) );
                    if ( !blocks.empty() )
                    {
                        for ( const auto& block : blocks )
                        {
                            add_to_block( hex, block );
                        }
                        return;
                    }
                }
                add_to_block( hex, line_block );
            }

            void add_to_block( index_t hex, const uuid& block )
            {
                auto& blocks = hexes_.hex_blocks[hex];
                if ( absl::c_find( blocks, block ) == blocks.end() )
                {
                    blocks.push_back( block );
                    hexes_.block_hexes[block].push_back( hex );
                }
            }

            Hexes& hexes_;
            std::unique_ptr< HybridSolidBuilder< 3 > > builder_;
            const BRep& brep_;
            const Metric< 3 >& metric_;
            const NNSearch< 3 >& hex_vertex_search_;
            const ReadOnlyAttribute< SmallSet< uuid, 10 > >&
                blocks_containing_vertices_;
            // The first section of a column takes the auxiliary-axis rule;
            // the next ones carry its u axis along, made perpendicular to
            // their direction. Recomputing the rule at every vertex would
            // turn u by 90 degrees or more where a bending line crosses
            // |t.x| = 0.9, twisting the hexahedron between the two sections.
            SectionAxes carried_axes( const Vector< 3 >& t )
            {
                auto axes = section_axes( t );
                if ( previous_u_ )
                {
                    const auto u = *previous_u_ - t * previous_u_->dot( t );
                    if ( u.length() > 1e-6 )
                    {
                        axes.u = u.normalize();
                        axes.v = t.cross( axes.u ).normalize();
                    }
                }
                previous_u_ = axes.u;
                return axes;
            }

            std::vector< index_t > wells_;
            std::optional< Vector< 3 > > previous_u_;
        };
    } // namespace

    std::vector< index_t > extract_well_hexes( Hexes& hexes, const BRep& brep,
        const Metric< 3 >& metric, const NNSearch< 3 >& hex_vertex_search,
        const ReadOnlyAttribute< SmallSet< uuid, 10 > >&
            blocks_containing_vertices )
    {
        WellColumns columns { hexes, brep, metric, hex_vertex_search,
            blocks_containing_vertices };
        for ( const auto& block : brep.blocks() )
        {
            for ( const auto& line : brep.internal_lines( block ) )
            {
                columns.build_column( block, line );
            }
        }
        return columns.take_wells();
    }
} // namespace quarn::detail
