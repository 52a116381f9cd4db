/*
 * Builds a fill-reducing ordering graph for the normal matrix in which all unknowns of one vertex
 * share a single node, and turns a node ordering back into an ordering of the unknowns.
 * merged_nodes assigns each unknown its node, vertex_graph collects the node couplings into a
 * compressed lower half with diagonal, and expand reverses the merge. Both directions use the same
 * counting sort, column_starts_of. The edges go through a scatter buffer whose memory is released
 * before the deduplicated result is built.
 */
#include "direct/vertex_graph.hpp"

#include <algorithm>

#include "assembly/normal_equations.hpp"
#include "memory/huge_pages.hpp"

namespace quarn::detail
{
    namespace
    {
        // Nodes numbered by first appearance among the unknowns, so that
        // vertices without free unknowns get none.
        std::vector< int > merged_nodes( const NormalEquations& normal,
            const VertexBlocks& blocks, int& nb_nodes )
        {
            // Minus one marks a vertex with no node yet. For example, unknowns of vertices 5, 5,
            // none and 2 give nodes 0, 0, 1 and 2.
            std::vector< int > node_of_vertex( blocks.nb_vertices, -1 );
            std::vector< int > node_of( normal.nb_unknowns );
            nb_nodes = 0;
            for ( index_t unknown = 0; unknown < normal.nb_unknowns; unknown++ )
            {
                const auto vertex = blocks.vertex( normal.variables[unknown] );
                if ( vertex == NO_ID )
                {
                    node_of[unknown] = nb_nodes++;
                    continue;
                }
                auto& node = node_of_vertex[vertex];
                if ( node < 0 )
                {
                    node = nb_nodes++;
                }
                node_of[unknown] = node;
            }
            return node_of;
        }

        // Compressed columns from per-entry column indices (counting sort).
        std::vector< int > column_starts_of(
            const std::vector< int >& columns, int nb_columns )
        {
            // For example, columns {0, 2, 0} with three columns count to {0, 2, 0, 1}, and the
            // running sum gives starts {0, 2, 2, 3}.
            std::vector< int > starts( nb_columns + 1, 0 );
            for ( const auto column : columns )
            {
                starts[column + 1]++;
            }
            for ( int column = 0; column < nb_columns; column++ )
            {
                starts[column + 1] += starts[column];
            }
            return starts;
        }
    } // namespace

    VertexGraph vertex_graph(
        const NormalEquations& normal, const VertexBlocks& blocks )
    {
        VertexGraph graph;
        int nb_nodes { 0 };
        graph.node_of = merged_nodes( normal, blocks, nb_nodes );

        // Every coupling of two nodes once per matrix entry, stored in the
        // column of the smaller node; duplicates go after sorting.
        std::vector< int > edge_columns;
        std::vector< int > edge_rows;
        // Upper bound: one diagonal edge per node, plus at most one edge per matrix entry. Pushing
        // within the reserved capacity keeps the advised data pointer valid.
        const auto nb_edges = normal.row_indices.size() + nb_nodes;
        edge_columns.reserve( nb_edges );
        advise_huge_pages( edge_columns.data(), nb_edges * sizeof( int ) );
        edge_rows.reserve( nb_edges );
        advise_huge_pages( edge_rows.data(), nb_edges * sizeof( int ) );
        // Every node gets its diagonal, even a node with no coupling, so every column is non-empty
        // and its row list starts at the diagonal.
        for ( int node = 0; node < nb_nodes; node++ )
        {
            edge_columns.push_back( node );
            edge_rows.push_back( node );
        }
        for ( index_t column = 0; column < normal.nb_unknowns; column++ )
        {
            const auto column_node = graph.node_of[column];
            for ( auto entry = normal.column_starts[column];
                  entry < normal.column_starts[column + 1]; entry++ )
            {
                const auto row_node = graph.node_of[static_cast< index_t >(
                    normal.row_indices[static_cast< std::size_t >( entry )] )];
                if ( row_node != column_node )
                {
                    // Taking the minimum as the column and the maximum as the row puts an entry
                    // and its transpose on the same pair, so the matrix may hold one triangle or
                    // both.
                    edge_columns.push_back( std::min( row_node, column_node ) );
                    edge_rows.push_back( std::max( row_node, column_node ) );
                }
            }
        }

        const auto starts = column_starts_of( edge_columns, nb_nodes );
        std::vector< int > rows;
        resize_with_huge_pages( rows, edge_rows.size() );
        // Each column's write cursor starts at its start and advances once per edge placed in that
        // column.
        auto next = starts;
        for ( std::size_t edge = 0; edge < edge_rows.size(); edge++ )
        {
            rows[static_cast< std::size_t >( next[edge_columns[edge]]++ )]
                = edge_rows[edge];
        }
        // Swapping with an empty vector releases the capacity, which clear would keep, before the
        // final arrays are reserved.
        std::vector< int >().swap( edge_columns );
        std::vector< int >().swap( edge_rows );

        graph.column_starts.assign( 1, 0 );
        graph.column_starts.reserve( nb_nodes + 1 );
        graph.row_indices.reserve( rows.size() );
        advise_huge_pages(
            graph.row_indices.data(), rows.size() * sizeof( int ) );
        for ( int node = 0; node < nb_nodes; node++ )
        {
            const auto begin = rows.begin() + starts[node];
            const auto end = rows.begin() + starts[node + 1];
            // Sorting then unique drops the pairs repeated by several entries between the same two
            // nodes.
            std::sort( begin, end );
            graph.row_indices.insert(
                graph.row_indices.end(), begin, std::unique( begin, end ) );
            graph.column_starts.push_back(
                static_cast< int >( graph.row_indices.size() ) );
        }
        return graph;
    }

    std::vector< int > VertexGraph::expand(
        const std::vector< int >& node_permutation ) const
    {
        // Because the unknowns are visited in increasing order, each node's members come out in
        // increasing order. For example, node_of {0, 0, 1, 0} gives member_starts {0, 3, 4} and
        // members {0, 1, 3, 2}.
        const auto member_starts = column_starts_of( node_of, nb_nodes() );
        std::vector< int > members( node_of.size() );
        auto next = member_starts;
        for ( std::size_t unknown = 0; unknown < node_of.size(); unknown++ )
        {
            members[static_cast< std::size_t >( next[node_of[unknown]]++ )]
                = static_cast< int >( unknown );
        }
        std::vector< int > permutation;
        permutation.reserve( node_of.size() );
        // For the example above, node_permutation {1, 0} yields {2, 0, 1, 3}. Each unknown appears
        // once only if node_permutation lists every node once.
        for ( const auto node : node_permutation )
        {
            permutation.insert( permutation.end(),
                members.begin() + member_starts[node],
                members.begin() + member_starts[node + 1] );
        }
        return permutation;
    }
} // namespace quarn::detail
