/*
 * Snaps block vertices onto the input corners. Each representative block vertex is matched against
 * the corner points within the tolerance frame. A match puts the corner's point into the output
 * corner mesh as its single vertex, linked to that block vertex's unique vertex. The search runs
 * in parallel, and the creation runs serially in visit order.
 */
#include <vector>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/parallel_for.hpp>
#include <corvane/geometry/nn_search.hpp>

#include "block_vertex_visits.hpp"
#include "hexes_to_brep_steps.hpp"

namespace quarn::detail
{
    void build_corners( HexesToBRepContext& context )
    {
        std::vector< const Corner3D* > corners;
        std::vector< Point< 3 > > points;
        for ( const auto& corner : context.input.corners() )
        {
            // A corner without a point cannot attract anything.
            if ( corner.mesh().nb_vertices() > 0 )
            {
                corners.push_back( &corner );
                points.push_back( corner.mesh().point( 0 ) );
            }
        }
        if ( corners.empty() )
        {
            return;
        }
        // The search indices match `corners` and `points`, which were filled together.
        const NNSearch< 3 > search { points };
        const auto visits = first_block_vertex_visits( context.output );
        std::vector< index_t > nearest_corner( visits.size(), NO_ID );
        parallel_for( static_cast< index_t >( visits.size() ),
            [&]( index_t v )
            {
                // Only a neighbour within the tolerance frame counts, and the first one returned
                // is kept.
                const auto found = search.frame_neighbors(
                    visits[v].point(), context.tolerance );
                if ( !found.empty() )
                {
                    // Each iteration writes only its own slot, so there is no shared write during
                    // the parallel search.
                    nearest_corner[v] = found.front();
                }
            } );
        for ( index_t v = 0; v < visits.size(); ++v )
        {
            if ( nearest_corner[v] == NO_ID )
            {
                continue;
            }
            const auto& id
                = context.output_id( Corner3D::component_type_static(),
                    corners[nearest_corner[v]]->id() );
            const auto vertex
                = context.builder.corner_mesh_builder( id )->create_point(
                    points[nearest_corner[v]] );
            // A corner mesh starts empty, so the first vertex it receives is 0. A second unique
            // vertex snapping to the same corner gets 1, which throws.
            if ( vertex != 0 )
            {
                throw CorvaneException { "[HexesToBRep::build_corners] Corner "
                                         "found several times" };
            }
            // The output corner's point stays the input corner's point, and final_positions later
            // moves the unique vertex there.
            context.builder.set_unique_vertex(
                { context.output.corner( id ).component_id(), vertex },
                visits[v].unique_vertex );
        }
    }
} // namespace quarn::detail
