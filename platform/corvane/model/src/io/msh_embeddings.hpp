#pragma once

#include <vector>

#include "msh_content.hpp"

namespace quarn::detail
{
    // An entity lying inside a host entity of a higher dimension without
    // bounding it.
    struct MshEmbedding
    {
        index_t dimension;
        index_t entity;
        index_t host_dimension;
        index_t host;
    };

    // MSH files list only bounding entities; an entity embedded in a
    // surface or volume shows only through its nodes, which the host's
    // elements share. An entity E is taken as embedded in a host H when
    //   - E is not in H's boundary closure (its bounding entities and
    //     theirs),
    //   - every node of E's elements is a node of H's elements, and
    //   - some element of E does not lie on H's bounding entities (a node
    //     off them, a segment that is no edge of theirs, a polygon that is
    //     none of theirs).
    // So everything strictly inside H is internal to it: an embedded
    // curve, the point ending it inside H, the curves around an embedded
    // surface. What is embedded in a surface bounding H lies on H's
    // boundary and stays the surface's only. Entities without elements are
    // never found embedded.
    [[nodiscard]] std::vector< MshEmbedding > find_msh_embeddings(
        const MshContent& content );
} // namespace quarn::detail
