#pragma once

#include <vector>

#include <corvane/model/brep.hpp>

namespace quarn::detail
{
    // A block vertex that stands for its unique vertex in the snapping
    // steps: the first one met walking the blocks in model order and their
    // vertices in index order.
    struct BlockVertexVisit
    {
        const SolidMesh< 3 >* mesh { nullptr };
        index_t vertex { NO_ID };
        index_t unique_vertex { NO_ID };

        [[nodiscard]] const Point< 3 >& point() const
        {
            return mesh->point( vertex );
        }
    };

    // One visit per unique vertex that some block mesh holds.
    [[nodiscard]] std::vector< BlockVertexVisit > first_block_vertex_visits(
        const BRep& brep );
} // namespace quarn::detail
