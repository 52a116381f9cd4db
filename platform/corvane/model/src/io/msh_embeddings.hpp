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
    //   - every node of E's elements is a node of H's elements, and some
    //     element of E does not lie on H's bounding entities, and
    //   - E is not in H's boundary closure (its bounding entities, theirs,
    //     and what is embedded in its bounding surfaces), nor in the
    //     closure of an entity already found embedded in H.
    // Hosts are surfaces first, then volumes; candidates are tried from
    // the highest dimension down, so that the curves bounding an embedded
    // surface and the points ending an embedded curve belong to it, not to
    // the host. Entities without elements are never found embedded.
    [[nodiscard]] std::vector< MshEmbedding > find_msh_embeddings(
        const MshContent& content );
} // namespace quarn::detail
