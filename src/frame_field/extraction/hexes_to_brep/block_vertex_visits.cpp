/*
 * Picks one representative block vertex per unique vertex by walking the blocks in model order and
 * their vertices in index order. The first block met wins for vertices that several blocks share.
 */
#include "block_vertex_visits.hpp"

namespace quarn::detail
{
    std::vector< BlockVertexVisit > first_block_vertex_visits(
        const BRep& brep )
    {
        std::vector< bool > visited( brep.nb_unique_vertices(), false );
        std::vector< BlockVertexVisit > visits;
        for ( const auto& block : brep.blocks() )
        {
            const auto& mesh = block.mesh();
            const auto component = block.component_id();
            for ( index_t vertex = 0; vertex < mesh.nb_vertices(); ++vertex )
            {
                const auto unique = brep.unique_vertex( { component, vertex } );
                // Block vertices with no unique vertex are skipped, as is any unique vertex
                // already reached through an earlier block.
                if ( unique == NO_ID || visited[unique] )
                {
                    continue;
                }
                visited[unique] = true;
                visits.push_back( { &mesh, vertex, unique } );
            }
        }
        return visits;
    }
} // namespace quarn::detail
