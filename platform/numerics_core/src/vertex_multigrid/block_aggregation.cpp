/*
 * Groups blocks of unknowns into aggregates for multigrid coarsening. block_couplings reduces a
 * matrix to couplings between blocks that have slots. aggregate_blocks keeps, in each row, the
 * couplings that reach a quarter of that row's strongest. It then builds aggregates in three
 * passes: roots whose strong neighbours are all free take them, remaining blocks join the
 * aggregate of their strongest already-owned neighbour, and what is left becomes single
 * aggregates. Each aggregate lists its members by depth from its root, so a parent precedes its
 * children.
 */
#include "vertex_multigrid/block_aggregation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <corvane/basic/parallel_for.hpp>

namespace
{
    using quarn::index_t;
    using quarn::NO_ID;
    using quarn::detail::SparseRows;
    using quarn::detail::UnknownBlocks;

    // Share of the strongest coupling of a row from which a coupling is
    // strong.
    constexpr double STRENGTH_THRESHOLD = 0.25;

    // A strongest value of 8 makes every value of 2 and above strong. A row whose values are all
    // zero or less gets no strong coupling. The rule is applied per row, so strength need not be
    // symmetric between two blocks.
    std::vector< std::uint8_t > strong_couplings( const SparseRows& couplings )
    {
        std::vector< std::uint8_t > strong( couplings.values.size(), 0 );
        quarn::parallel_for( couplings.nb_rows,
            [&]( index_t block )
            {
                const auto begin = couplings.row_starts[block];
                const auto end = couplings.row_starts[block + 1];
                double strongest { 0 };
                for ( auto p = begin; p < end; p++ )
                {
                    strongest = std::max( strongest, couplings.values[p] );
                }
                for ( auto p = begin; p < end; p++ )
                {
                    strong[p] = strongest > 0
                        && couplings.values[p]
                            >= STRENGTH_THRESHOLD * strongest;
                }
            } );
        return strong;
    }
} // namespace

namespace quarn::detail
{
    SparseRows block_couplings(
        const SparseRows& matrix, const UnknownBlocks& blocks )
    {
        const auto nb_blocks = blocks.nb_blocks();
        // Each member's matrix entries become squared values on the columns' blocks. Entries
        // inside the block, and entries to blocks without slots, are dropped.
        auto couplings = build_sparse_rows( nb_blocks, nb_blocks,
            [&]( index_t block, RowEmitter emit )
            {
                if ( !blocks.has_slots( block ) )
                {
                    return;
                }
                for ( const auto unknown : blocks.members( block ) )
                {
                    for ( auto p = matrix.row_starts[unknown];
                          p < matrix.row_starts[unknown + 1]; p++ )
                    {
                        const auto other = blocks.block_of[matrix.columns[p]];
                        if ( other != block && blocks.has_slots( other ) )
                        {
                            emit( other, matrix.values[p] * matrix.values[p] );
                        }
                    }
                }
            } );
        // The root is taken after the rows are built, so it applies to whatever value each stored
        // coupling ends up with.
        parallel_for( static_cast< index_t >( couplings.values.size() ),
            [&]( index_t p )
            { couplings.values[p] = std::sqrt( couplings.values[p] ); } );
        return couplings;
    }

    BlockAggregates aggregate_blocks(
        const SparseRows& couplings, const UnknownBlocks& blocks )
    {
        const auto strong = strong_couplings( couplings );
        const auto nb_blocks = blocks.nb_blocks();
        BlockAggregates result;
        auto& owner = result.owner;
        auto& parent = result.parent;
        owner.assign( nb_blocks, NO_ID );
        parent.assign( nb_blocks, NO_ID );
        std::vector< std::uint8_t > depth( nb_blocks, 0 );
        const auto for_each_strong = [&]( index_t block, const auto& visit )
        {
            for ( auto p = couplings.row_starts[block];
                  p < couplings.row_starts[block + 1]; p++ )
            {
                if ( strong[p] )
                {
                    visit( couplings.columns[p], couplings.values[p] );
                }
            }
        };
        // The root opens aggregate number nb_aggregates and claims its unowned strong neighbours
        // at depth 1, with the root as their parent. The counter is raised afterwards, so
        // aggregates are numbered consecutively from 0.
        const auto take_free_neighbours = [&]( index_t root )
        {
            owner[root] = result.nb_aggregates;
            for_each_strong( root,
                [&]( index_t neighbour, double )
                {
                    if ( owner[neighbour] == NO_ID )
                    {
                        owner[neighbour] = result.nb_aggregates;
                        parent[neighbour] = root;
                        depth[neighbour] = 1;
                    }
                } );
            result.nb_aggregates++;
        };

        // A block seeds an aggregate only if none of its strong neighbours is owned yet, so each
        // first aggregate gets its root's whole free strong neighbourhood. A block with no strong
        // coupling waits for the last pass.
        for ( index_t block = 0; block < nb_blocks; block++ )
        {
            if ( owner[block] != NO_ID || !blocks.has_slots( block ) )
            {
                continue;
            }
            bool free { true };
            bool isolated { true };
            for_each_strong( block,
                [&]( index_t neighbour, double )
                {
                    isolated = false;
                    free = free && owner[neighbour] == NO_ID;
                } );
            if ( free && !isolated )
            {
                take_free_neighbours( block );
            }
        }
        // Joins decided on the first aggregates alone, so that they do not
        // depend on the order of the joining blocks.
        auto joined = owner;
        for ( index_t block = 0; block < nb_blocks; block++ )
        {
            if ( owner[block] != NO_ID || !blocks.has_slots( block ) )
            {
                continue;
            }
            // Starting below any coupling strength, the first owned strong neighbour is accepted,
            // and on ties the earlier one is kept. Neighbours owned in the first pass have depth 0
            // or 1, so joined blocks get depth at most 2.
            double best { -1 };
            for_each_strong( block,
                [&]( index_t neighbour, double strength )
                {
                    if ( owner[neighbour] != NO_ID && strength > best )
                    {
                        best = strength;
                        joined[block] = owner[neighbour];
                        parent[block] = neighbour;
                        depth[block] = depth[neighbour] + 1;
                    }
                } );
        }
        owner = std::move( joined );
        // After the join, each block still unowned has no strong coupling: a block that was
        // skipped for a taken neighbour finds that neighbour owned during the join. So each such
        // block becomes an aggregate of its own at depth 0.
        for ( index_t block = 0; block < nb_blocks; block++ )
        {
            if ( owner[block] == NO_ID && blocks.has_slots( block ) )
            {
                take_free_neighbours( block );
            }
        }

        // Members by depth, so that parents come first.
        result.starts.assign( std::size_t { result.nb_aggregates } + 1, 0 );
        // Each aggregate's member count goes into starts[aggregate + 1]; the running sum below
        // turns the counts into offsets.
        for ( index_t block = 0; block < nb_blocks; block++ )
        {
            if ( owner[block] != NO_ID )
            {
                result.starts[owner[block] + 1]++;
            }
        }
        for ( index_t aggregate = 0; aggregate < result.nb_aggregates;
              aggregate++ )
        {
            result.starts[aggregate + 1] += result.starts[aggregate];
        }
        result.members.resize( result.starts.back() );
        auto next = result.starts;
        const auto max_depth = depth.empty()
            ? std::uint8_t { 0 }
            : *std::max_element( depth.begin(), depth.end() );
        // One sweep per depth level: roots first, then depth 1, then depth 2. Within a level,
        // blocks keep increasing index order.
        for ( std::uint8_t level = 0; level <= max_depth; level++ )
        {
            for ( index_t block = 0; block < nb_blocks; block++ )
            {
                if ( owner[block] != NO_ID && depth[block] == level )
                {
                    result.members[next[owner[block]]++] = block;
                }
            }
        }
        return result;
    }
} // namespace quarn::detail
