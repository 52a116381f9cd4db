#pragma once

#include <vector>

#include "assembly/vertex_blocks.hpp"

namespace quarn::detail
{
    struct NormalEquations;

    // The graph of the normal matrix with each vertex's unknowns merged into
    // one node (an unknown of no vertex stays a node of its own). The
    // unknowns of a vertex are coupled to the same vertices, so a
    // fill-reducing order of this block_size times smaller graph, expanded
    // to the unknowns, fills the factor as an order of the unknowns would,
    // for a fraction of the analysis.
    struct VertexGraph
    {
        // Lower half with diagonal, compressed by column with sorted rows,
        // in the 32-bit indices CHOLMOD takes.
        std::vector< int > column_starts;
        std::vector< int > row_indices;
        // Node of each unknown.
        std::vector< int > node_of;

        [[nodiscard]] int nb_nodes() const
        {
            return static_cast< int >( column_starts.size() ) - 1;
        }

        // Permutation of the unknowns from one of the nodes: node after node,
        // the unknowns of a node in increasing order.
        [[nodiscard]] std::vector< int > expand(
            const std::vector< int >& node_permutation ) const;
    };

    [[nodiscard]] VertexGraph vertex_graph(
        const NormalEquations& normal, const VertexBlocks& blocks );
} // namespace quarn::detail
