#pragma once

#include <corvane/basic/common.hpp>
#include <corvane/basic/uuid.hpp>

namespace quarn
{
    // Where a tetrahedron of the merged frame-field solid comes from: the
    // model block and the tetrahedron's index in that block's own mesh.
    struct BlockElement
    {
        uuid block_id;
        index_t tetrahedron_id { NO_ID };
    };
} // namespace quarn
