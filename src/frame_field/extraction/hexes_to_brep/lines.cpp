/*
 * Places block vertices onto the output lines and then joins them with line edges. Each unique
 * vertex is taken once through its first block visit. One already on a corner goes, at the
 * corner's point, onto every input line through that corner. Any other goes onto the nearest input
 * line within the tolerance frame, projected on its nearest edge. InputLines searches the input
 * line edges with an anisotropic distance. build_line_edges then turns block edges whose two ends
 * share a line into edges of that line.
 */
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include <corvane/basic/parallel_for.hpp>
#include <corvane/geometry/ellipse.hpp>
#include <corvane/geometry/projection.hpp>
#include <corvane/mesh/anisotropic_distance_to_edge.hpp>
#include <corvane/model/brep_aabb_trees.hpp>

#include "block_vertex_visits.hpp"
#include "hexes_to_brep_steps.hpp"
#include "nearest_model_feature.hpp"

namespace quarn::detail
{
    namespace
    {
        // The line a vertex snaps to, and where on it.
        struct LinePoint
        {
            const Line3D* input_line { nullptr };
            Point< 3 > point;
        };

        // The input lines near a point, in input order.
        class InputLines
        {
        public:
            // make_search fills lines_ while search_ is being built. This works because
            // trees_by_id_ and lines_ are declared, and so constructed, before search_.
            InputLines( const BRep& input, const Frame< 3 >& tolerance )
                : tolerance_( tolerance )
                , trees_by_id_( create_line_meshes_aabb_trees( input ) )
                , search_( make_search( input, tolerance ) )
            {
            }
            InputLines( const InputLines& ) = delete;
            InputLines& operator=( const InputLines& ) = delete;

            // The projection of the point on the nearest line within
            // tolerance.
            [[nodiscard]] std::optional< LinePoint > nearest(
                const Point< 3 >& point ) const
            {
                // The ellipse's box only narrows the candidates. The search itself keeps just
                // elements at anisotropic distance at most 1.
                const auto nearest = search_.nearest(
                    point, Ellipse< 3 > { point, tolerance_ }.bounding_box() );
                if ( nearest.feature == NO_ID )
                {
                    return std::nullopt;
                }
                // Feature indices follow input line order, which is the same order make_search
                // pushed lines, trees and distances in.
                const auto* line = lines_[nearest.feature];
                // The point returned lies on the nearest edge itself, not merely on the line's
                // extension.
                return LinePoint { line,
                    point_segment_projection(
                        point, line->mesh().segment( nearest.element ) ) };
            }

        private:
            // The three lists are filled in one loop, so index i refers to the same line in each.
            NearestFeatureElementSearch< AnisotropicDistanceToEdge< 3 > >
            make_search( const BRep& input, const Frame< 3 >& tolerance )
            {
                std::vector< const AABBTree< 3 >* > trees;
                std::vector< AnisotropicDistanceToEdge< 3 > > distances;
                for ( const auto& line : input.lines() )
                {
                    lines_.push_back( &line );
                    trees.push_back( &trees_by_id_.at( line.id() ) );
                    distances.emplace_back( line.mesh(), tolerance );
                }
                return { std::move( trees ), std::move( distances ) };
            }

            // Held by reference, so the frame passed in must outlive this object. Here that is the
            // context's tolerance.
            const Frame< 3 >& tolerance_;
            // Keyed by input line; the search points into it.
            absl::flat_hash_map< uuid, AABBTree< 3 > > trees_by_id_;
            std::vector< const Line3D* > lines_;
            NearestFeatureElementSearch< AnisotropicDistanceToEdge< 3 > >
                search_;
        };

        // The input lines through an input corner, each once, in the order
        // the corner's unique vertex lists them.
        std::vector< const Line3D* > lines_of_corner(
            const BRep& input, const Corner3D& corner )
        {
            std::vector< const Line3D* > lines;
            // An input corner with no point, or whose point has no unique vertex, has no lines.
            if ( corner.mesh().nb_vertices() == 0 )
            {
                return lines;
            }
            const auto unique
                = input.unique_vertex( { corner.component_id(), 0 } );
            if ( unique == NO_ID )
            {
                return lines;
            }
            for ( const auto& cmv : input.component_mesh_vertices(
                      unique, Line3D::component_type_static() ) )
            {
                const auto* line = &input.line( cmv.component_id.id() );
                // A line may hold the corner's unique vertex more than once, and it is kept once.
                if ( std::find( lines.begin(), lines.end(), line )
                    == lines.end() )
                {
                    lines.push_back( line );
                }
            }
            return lines;
        }

        void add_line_vertex( HexesToBRepContext& context,
            const Line3D& input_line, const Point< 3 >& point, index_t unique )
        {
            const auto& id = context.output_id(
                Line3D::component_type_static(), input_line.id() );
            // Line vertices are created in call order, so their indices follow visit order.
            const auto vertex
                = context.lines.at( id ).mesh_builder->create_point( point );
            context.builder.set_unique_vertex(
                { context.output.line( id ).component_id(), vertex }, unique );
        }
    } // namespace

    void build_line_vertices( HexesToBRepContext& context )
    {
        const auto& output = context.output;
        const auto visits = first_block_vertex_visits( output );
        // This pass runs serially before the search, so corner vertices can skip the search
        // entirely.
        std::vector< const Corner3D* > on_corner( visits.size(), nullptr );
        for ( index_t v = 0; v < visits.size(); ++v )
        {
            const auto corners = output.component_mesh_vertices(
                visits[v].unique_vertex, Corner3D::component_type_static() );
            if ( !corners.empty() )
            {
                // build_corners gives each unique vertex at most one corner, so the first one
                // found is the only one.
                on_corner[v] = context.input_corners.at(
                    corners.front().component_id.id() );
            }
        }
        const InputLines lines { context.input, context.tolerance };
        std::vector< std::optional< LinePoint > > nearest( visits.size() );
        // Each iteration writes its own slot. The serial loop below then creates line vertices in
        // a fixed order.
        parallel_for( static_cast< index_t >( visits.size() ),
            [&]( index_t v )
            {
                if ( !on_corner[v] )
                {
                    nearest[v] = lines.nearest( visits[v].point() );
                }
            } );
        for ( index_t v = 0; v < visits.size(); ++v )
        {
            const auto unique = visits[v].unique_vertex;
            if ( const auto* corner = on_corner[v] )
            {
                for ( const auto* line :
                    lines_of_corner( context.input, *corner ) )
                {
                    // Every line through the corner gets its own vertex at the corner's point, all
                    // linked to the same unique vertex.
                    add_line_vertex(
                        context, *line, corner->mesh().point( 0 ), unique );
                }
            }
            else if ( nearest[v] )
            {
                // A vertex that is not on a corner goes onto one line at most.
                add_line_vertex( context, *nearest[v]->input_line,
                    nearest[v]->point, unique );
            }
        }
    }

    void build_line_edges( HexesToBRepContext& context )
    {
        const auto& output = context.output;
        const auto line_type = Line3D::component_type_static();
        // Unique vertex pairs on lines already turned into line edges,
        // whichever block met them first.
        absl::flat_hash_set< std::pair< index_t, index_t > > handled;
        // Edges are walked block by block in model order, so a pair shared by two blocks is
        // handled by the first one.
        for ( const auto& block : output.blocks() )
        {
            const auto& mesh = block.mesh();
            const auto component = block.component_id();
            // Edges are computed on demand before they are read.
            mesh.enable_edges();
            const auto& edges = mesh.edges();
            for ( index_t e = 0; e < edges.nb_edges(); ++e )
            {
                const auto& vertices = edges.edge_vertices( e );
                const auto unique0
                    = output.unique_vertex( { component, vertices[0] } );
                const auto unique1
                    = output.unique_vertex( { component, vertices[1] } );
                // The pair is stored only after both ends are known to be on lines. std::minmax
                // makes the edges 7–3 and 3–7 share the key (3, 7).
                if ( !output.has_component_mesh_vertices( unique0, line_type )
                    || !output.has_component_mesh_vertices( unique1, line_type )
                    || !handled.insert( std::minmax( unique0, unique1 ) )
                            .second )
                {
                    continue;
                }
                // Each line holding both ends gets an edge from every vertex pair listed. Ends
                // that sit on two different lines give no pair and no edge.
                for ( const auto& line : output.component_mesh_vertex_pairs(
                          unique0, unique1, line_type ) )
                {
                    auto& line_builder
                        = *context.lines.at( line.component ).mesh_builder;
                    for ( const auto& [vertex0, vertex1] : line.vertices )
                    {
                        line_builder.create_edge( vertex0, vertex1 );
                    }
                }
            }
        }
    }
} // namespace quarn::detail
