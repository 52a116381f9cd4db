/*
 * Condenses the normal equations by a Schur complement per vertex block. It eliminates each
 * unknown after the vertex variables that couples to exactly one vertex block, and only to later
 * unknowns going to that same block. The constructor groups the vertex unknowns into blocks,
 * gathers the later unknowns' full rows, chooses the eliminations and numbers the kept unknowns; a
 * later unknown that stays forms a block of its own. It then computes each elimination's dense
 * inverse, coupling and correction in parallel. reduced and reduced_rhs give the condensed system,
 * copies gives it as a CopiesMatrix when it has that form, and recover restores the eliminated
 * unknowns once the kept ones are solved.
 */
#include "vertex_multigrid/vertex_condensation.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include <Eigen/Dense>

#include <corvane/basic/parallel_for.hpp>

#include "assembly/normal_equations.hpp"
#include "matrices/block_transpose.hpp"
#include "matrices/symmetric_block_inverse.hpp"

namespace
{
    using quarn::index_t;
    using quarn::NO_ID;
    using quarn::detail::SparseRows;

    // Largest number of unknowns eliminated into one vertex: their block is
    // inverted densely.
    constexpr std::size_t MAX_ELIMINATED_PER_VERTEX = 48;
    constexpr index_t NB_TRANSPOSE_BLOCKS = 8;

    // The rows of the unknowns from first_later on, whole (the lower half
    // holds their entries before the diagonal in the earlier columns),
    // columns in increasing order.
    SparseRows later_rows(
        const quarn::detail::NormalEquations& normal, index_t first_later )
    {
        const auto nb_unknowns = normal.nb_unknowns;
        const auto nb_later = nb_unknowns - first_later;
        SparseRows rows;
        rows.nb_rows = nb_later;
        rows.nb_columns = nb_unknowns;
        // (column, position) of each entry before the diagonal.
        std::vector< std::pair< index_t, int > > before;
        // The lower half is stored by columns, so later unknown u's row is its entries in earlier
        // columns, gathered here by a transpose, followed by u's own column from the diagonal
        // down.
        const auto before_starts = quarn::detail::transpose_by_blocks(
            nb_unknowns, nb_later, NB_TRANSPOSE_BLOCKS,
            [&]( index_t column, const auto& visit )
            {
                const auto end = normal.column_starts[column + 1];
                for ( auto p = normal.column_starts[column]; p < end; p++ )
                {
                    const auto row
                        = static_cast< index_t >( normal.row_indices[p] );
                    // The diagonal stays out of the earlier part; it comes with the unknown's own
                    // column.
                    if ( row >= first_later && row != column )
                    {
                        visit( row - first_later,
                            static_cast< std::size_t >( p ) );
                    }
                }
            },
            [&]( std::size_t total ) { before.resize( total ); },
            [&]( std::size_t slot, index_t column, std::size_t p ) {
                before[slot] = { column, static_cast< int >( p ) };
            } );
        rows.row_starts.assign( std::size_t { nb_later } + 1, 0 );
        // Row length is the number of entries before the diagonal plus the length of the unknown's
        // own column. For example, 2 earlier entries and a column of 3 (the diagonal and 2 below
        // it) give a row of 5.
        for ( index_t k = 0; k < nb_later; k++ )
        {
            const auto unknown = first_later + k;
            rows.row_starts[k + 1] = rows.row_starts[k]
                + ( before_starts[k + 1] - before_starts[k] )
                + static_cast< std::size_t >( normal.column_starts[unknown + 1]
                    - normal.column_starts[unknown] );
        }
        rows.columns.resize( rows.row_starts.back() );
        rows.values.resize( rows.row_starts.back() );
        // Rows fill in parallel, each into its own range fixed by row_starts.
        quarn::parallel_for( nb_later,
            [&]( index_t k )
            {
                auto slot = rows.row_starts[k];
                for ( auto b = before_starts[k]; b < before_starts[k + 1]; b++ )
                {
                    rows.columns[slot] = before[b].first;
                    rows.values[slot++]
                        = normal.values[static_cast< std::size_t >(
                            before[b].second )];
                }
                const auto unknown = first_later + k;
                for ( auto p = normal.column_starts[unknown];
                      p < normal.column_starts[unknown + 1]; p++ )
                {
                    rows.columns[slot]
                        = static_cast< index_t >( normal.row_indices[p] );
                    rows.values[slot++]
                        = normal.values[static_cast< std::size_t >( p )];
                }
            } );
        return rows;
    }

    // The vertex block each later unknown could be eliminated into: the
    // one block whose unknowns it shares rows with, the later unknowns it
    // shares rows with going to that same block. NO_ID otherwise.
    std::vector< index_t > elimination_blocks( const SparseRows& rows,
        std::span< const index_t > block_of, index_t first_later,
        index_t nb_blocks )
    {
        const auto nb_later = rows.nb_rows;
        std::vector< index_t > target( nb_later, NO_ID );
        quarn::parallel_for( nb_later,
            [&]( index_t k )
            {
                // block takes the block of the first vertex column met. A vertex column in another
                // block means the unknown touches two vertices, and the early return leaves it
                // NO_ID. A row with no vertex column also stays NO_ID.
                auto block = NO_ID;
                for ( auto p = rows.row_starts[k]; p < rows.row_starts[k + 1];
                      p++ )
                {
                    const auto column = rows.columns[p];
                    // Later columns, the diagonal among them, are checked by the loop further
                    // down.
                    if ( column >= first_later || block_of[column] == block )
                    {
                        continue;
                    }
                    if ( block != NO_ID )
                    {
                        return;
                    }
                    block = block_of[column];
                }
                target[k] = block;
            } );
        // The cap applies in unknown order: the 49th and later unknowns aiming at one block are
        // kept. Counts are not lowered when the loop below drops an unknown.
        std::vector< std::size_t > counts( nb_blocks, 0 );
        for ( auto& block : target )
        {
            if ( block != NO_ID && ++counts[block] > MAX_ELIMINATED_PER_VERTEX )
            {
                block = NO_ID;
            }
        }
        // An unknown tied to another target (or to none) stays, and so
        // may, in turn, the unknowns tied to it.
        for ( auto changed = true; changed; )
        {
            // Dropping one unknown can leave its neighbours disagreeing with it, so passes repeat
            // until one changes nothing. Each change sets a target to NO_ID, which bounds the
            // number of passes.
            changed = false;
            for ( index_t k = 0; k < nb_later; k++ )
            {
                if ( target[k] == NO_ID )
                {
                    continue;
                }
                for ( auto p = rows.row_starts[k]; p < rows.row_starts[k + 1];
                      p++ )
                {
                    const auto column = rows.columns[p];
                    // Coupled later unknowns must share one target. Otherwise a block's Schur
                    // complement would reach into another block or into a kept later unknown.
                    if ( column >= first_later && column != first_later + k
                        && target[column - first_later] != target[k] )
                    {
                        target[k] = NO_ID;
                        changed = true;
                        break;
                    }
                }
            }
        }
        return target;
    }

    // Dense part of the later rows over the given rows (later unknowns)
    // and columns.
    Eigen::MatrixXd dense_part( const SparseRows& rows, index_t first_later,
        std::span< const index_t > row_unknowns,
        std::span< const index_t > columns )
    {
        Eigen::MatrixXd part = Eigen::MatrixXd::Zero(
            static_cast< Eigen::Index >( row_unknowns.size() ),
            static_cast< Eigen::Index >( columns.size() ) );
        for ( std::size_t i = 0; i < row_unknowns.size(); i++ )
        {
            const auto row = row_unknowns[i] - first_later;
            for ( auto p = rows.row_starts[row]; p < rows.row_starts[row + 1];
                  p++ )
            {
                // A linear search over at most 48 tied unknowns or one block's slots. Repeated
                // entries at one (row, column) add up.
                const auto column = std::find(
                    columns.begin(), columns.end(), rows.columns[p] );
                if ( column != columns.end() )
                {
                    part( static_cast< Eigen::Index >( i ),
                        column - columns.begin() )
                        += rows.values[p];
                }
            }
        }
        return part;
    }
} // namespace

namespace quarn::detail
{
    VertexCondensation::VertexCondensation(
        const NormalEquations& normal, index_t block_size, index_t nb_vertices )
        : block_size_( block_size )
    {
        const auto& variables = normal.variables;
        const auto nb_unknowns = static_cast< index_t >( variables.size() );
        const auto nb_vertex_variables
            = std::size_t { block_size } * nb_vertices;
        // Unknowns follow the order of their variables: the vertices' come
        // first, vertex after vertex.
        std::vector< index_t > block_of( nb_unknowns, NO_ID );
        // NO_SLOT stays the slot of each later unknown that is kept on its own.
        std::vector< std::uint8_t > slots( nb_unknowns, NO_SLOT );
        index_t nb_blocks { 0 };
        index_t last_vertex { NO_ID };
        index_t first_later { nb_unknowns };
        for ( index_t unknown = 0; unknown < nb_unknowns; unknown++ )
        {
            const auto variable = variables[unknown];
            // Vertex variables are the first block_size · nb_vertices. The first unknown past them
            // marks first_later, and every unknown after it is treated as later, so unknowns must
            // follow their variables' order.
            if ( variable >= nb_vertex_variables )
            {
                first_later = unknown;
                break;
            }
            // A new block starts whenever the vertex changes, so blocks are numbered among the
            // vertices that have unknowns. For example, block_size 3 and variables {0, 2, 6, 7}
            // give blocks {0, 0, 1, 1} with slots {0, 2, 0, 1}.
            if ( variable / block_size != last_vertex )
            {
                last_vertex = variable / block_size;
                nb_blocks++;
            }
            block_of[unknown] = nb_blocks - 1;
            slots[unknown]
                = static_cast< std::uint8_t >( variable % block_size );
        }
        const auto later = later_rows( normal, first_later );
        const auto targets
            = elimination_blocks( later, block_of, first_later, nb_blocks );

        // reduced_index_ maps each original unknown to its kept index, or to NO_ID when it is
        // eliminated. kept_ is the reverse map, in increasing original order. All vertex unknowns
        // come first and are kept, so a vertex unknown's kept index equals its original one.
        reduced_index_.assign( nb_unknowns, NO_ID );
        elimination_of_block_.assign( nb_blocks, NO_ID );
        std::vector< index_t > kept_block_of;
        std::vector< std::uint8_t > kept_slots;
        auto nb_kept_blocks = nb_blocks;
        for ( index_t unknown = 0; unknown < nb_unknowns; unknown++ )
        {
            auto block = block_of[unknown];
            if ( unknown >= first_later )
            {
                block = targets[unknown - first_later];
                if ( block != NO_ID )
                {
                    // An elimination is created the first time its block is targeted, and it lists
                    // its tied unknowns in increasing order.
                    if ( elimination_of_block_[block] == NO_ID )
                    {
                        elimination_of_block_[block]
                            = static_cast< index_t >( eliminations_.size() );
                        eliminations_.emplace_back();
                        eliminations_.back().block = block;
                    }
                    eliminations_[elimination_of_block_[block]]
                        .unknowns.push_back( unknown );
                    continue;
                }
                // A later unknown that is neither a vertex unknown nor eliminated gets a block of
                // its own, numbered after the vertex blocks.
                block = nb_kept_blocks++;
            }
            reduced_index_[unknown] = static_cast< index_t >( kept_.size() );
            kept_.push_back( unknown );
            kept_block_of.push_back( block );
            kept_slots.push_back( slots[unknown] );
        }
        // blocks_ is built over kept indices, so its members are kept indices rather than original
        // unknowns.
        blocks_ = unknown_blocks( block_size, nb_kept_blocks,
            std::move( kept_block_of ), std::move( kept_slots ) );
        // This must follow the construction of blocks_, whose members eliminate reads. Each task
        // writes only its own record, so the eliminations run in parallel.
        parallel_for( static_cast< index_t >( eliminations_.size() ),
            [&]( index_t e )
            { eliminate( later, first_later, eliminations_[e] ); } );
    }

    void VertexCondensation::eliminate( const SparseRows& later_rows,
        index_t first_later, Elimination& elimination )
    {
        const auto members = blocks_.members( elimination.block );
        std::vector< index_t > slot_unknowns( members.size() );
        for ( std::size_t i = 0; i < members.size(); i++ )
        {
            // Kept indices map back to original unknowns, the indices the later rows use.
            slot_unknowns[i] = kept_[members[i]];
        }
        // A_tt and A_ts come from the later rows. The rows are the tied unknowns; the columns are
        // the tied unknowns, or the block's slot unknowns in member order.
        const auto tied_tied = dense_part( later_rows, first_later,
            elimination.unknowns, elimination.unknowns );
        const auto tied_slots = dense_part(
            later_rows, first_later, elimination.unknowns, slot_unknowns );
        const Eigen::MatrixXd inverse = symmetric_block_inverse( tied_tied );
        // The Schur correction −A_tsᵀ A_tt⁻¹ A_ts, members by members, relies on the symmetry A_st
        // = A_tsᵀ. reduced and copies add it to the block's diagonal block.
        const Eigen::MatrixXd correction
            = -tied_slots.transpose() * inverse * tied_slots;
        // Stored row-major, so entry (r, c) of an n-column matrix sits at r · n + c.
        const auto store = []( const Eigen::MatrixXd& dense )
        {
            std::vector< double > values(
                static_cast< std::size_t >( dense.size() ) );
            for ( Eigen::Index row = 0; row < dense.rows(); row++ )
            {
                for ( Eigen::Index column = 0; column < dense.cols(); column++ )
                {
                    values[static_cast< std::size_t >(
                        row * dense.cols() + column )]
                        = dense( row, column );
                }
            }
            return values;
        };
        elimination.inverse = store( inverse );
        elimination.coupling = store( tied_slots );
        elimination.correction = store( correction );
    }

    std::optional< CopiesMatrix > VertexCondensation::copies(
        const NormalEquations& normal ) const
    {
        const auto k = block_size_;
        const auto nb_vertices = blocks_.nb_blocks();
        // The form needs sorted rows for the in-order comparison below, and needs the kept
        // unknowns to be exactly the full vertex blocks. Any kept later unknown, or a vertex
        // missing a slot, rules it out.
        if ( !normal.sorted_rows
            || kept_.size() != std::size_t { nb_vertices } * k )
        {
            return std::nullopt;
        }
        for ( index_t vertex = 0; vertex < nb_vertices; vertex++ )
        {
            if ( blocks_.size( vertex ) != k || !blocks_.has_slots( vertex ) )
            {
                return std::nullopt;
            }
        }
        // Kept unknown v k + j is slot j of vertex v, and the kept unknowns
        // are the first. The column of slot 0 of v lists its couplings with
        // the later vertices (rows sorted): every slot must repeat them on
        // itself, in the same order.
        const auto nb_kept = static_cast< index_t >( kept_.size() );
        const auto& starts = normal.column_starts;
        const auto& rows = normal.row_indices;
        const auto& values = normal.values;
        std::vector< index_t > nb_later_couplings( nb_vertices, 0 );
        // Any vertex's task may clear copied, hence the atomic. A task stops at its first
        // mismatch.
        std::atomic< bool > copied { true };
        parallel_for( nb_vertices,
            [&]( index_t vertex )
            {
                // Kept unknowns come first, vertex by vertex, so unknown v · k + j is slot j of
                // vertex v, and this is slot 0's column.
                const auto first = static_cast< int >( vertex * k );
                std::vector< std::pair< index_t, double > > couplings;
                for ( auto p = starts[first]; p < starts[first + 1]; p++ )
                {
                    const auto row = static_cast< index_t >( rows[p] );
                    // Only couplings to other kept vertices must repeat. Entries within the vertex
                    // may form any block, and entries in rows of eliminated unknowns are replaced
                    // by the correction.
                    if ( row < nb_kept && row / k != vertex )
                    {
                        couplings.emplace_back(
                            row / k, values[static_cast< std::size_t >( p )] );
                    }
                }
                for ( index_t j = 1; j < k; j++ )
                {
                    std::size_t matched { 0 };
                    for ( auto p = starts[first + j]; p < starts[first + j + 1];
                          p++ )
                    {
                        const auto row = static_cast< index_t >( rows[p] );
                        if ( row >= nb_kept || row / k == vertex )
                        {
                            continue;
                        }
                        // Slot j must couple only to slot j of the same vertices, with equal
                        // values, in slot 0's order. For example, with k = 2, if slot 0 of vertex
                        // 3 couples to vertex 5 with −1, then unknown 7 must list exactly row 11
                        // with −1.
                        if ( matched == couplings.size() || row % k != j
                            || row / k != couplings[matched].first
                            || values[static_cast< std::size_t >( p )]
                                != couplings[matched].second )
                        {
                            copied = false;
                            return;
                        }
                        matched++;
                    }
                    if ( matched != couplings.size() )
                    {
                        copied = false;
                        return;
                    }
                }
                nb_later_couplings[vertex]
                    = static_cast< index_t >( couplings.size() );
            } );
        if ( !copied )
        {
            return std::nullopt;
        }
        // Each coupling is written in both rows: from the later vertex's
        // column into the earlier one's row, and mirrored.
        std::vector< std::pair< index_t, int > > earlier;
        // Each coupling appears once, at the later vertex's row in the earlier vertex's slot-0
        // column. The transpose lists, for each vertex, the earlier vertices coupled to it and the
        // position of each value, so that whole rows can be emitted.
        const auto earlier_starts = transpose_by_blocks(
            nb_vertices, nb_vertices, NB_TRANSPOSE_BLOCKS,
            [&]( index_t vertex, const auto& visit )
            {
                const auto first = static_cast< int >( vertex * k );
                for ( auto p = starts[first]; p < starts[first + 1]; p++ )
                {
                    const auto row = static_cast< index_t >( rows[p] );
                    if ( row < nb_kept && row / k != vertex )
                    {
                        visit( row / k, static_cast< std::size_t >( p ) );
                    }
                }
            },
            [&]( std::size_t total ) { earlier.resize( total ); },
            [&]( std::size_t slot, index_t vertex, std::size_t p ) {
                earlier[slot] = { vertex, static_cast< int >( p ) };
            } );
        return build_copies_matrix( k, nb_vertices, nb_vertices,
            [&]( index_t vertex, CopiesBlockEmitter emit )
            {
                // Earlier couplings are emitted as identity multiples: one value stands for the
                // same coupling on every slot, as checked above.
                for ( auto e = earlier_starts[vertex];
                      e < earlier_starts[vertex + 1]; e++ )
                {
                    emit( earlier[e].first,
                        { &values[static_cast< std::size_t >(
                              earlier[e].second )],
                            1 },
                        1. );
                }
                const auto first = static_cast< int >( vertex * k );
                std::vector< double > block( std::size_t { k } * k, 0. );
                // The diagonal block gathers the within-vertex entries of all k columns, mirroring
                // the stored lower half: an entry at row slot r and column slot j with r ≠ j lands
                // at both (j, r) and (r, j).
                for ( index_t j = 0; j < k; j++ )
                {
                    for ( auto p = starts[first + j]; p < starts[first + j + 1];
                          p++ )
                    {
                        const auto row = static_cast< index_t >( rows[p] );
                        if ( row >= nb_kept || row / k != vertex )
                        {
                            continue;
                        }
                        const auto value
                            = values[static_cast< std::size_t >( p )];
                        block[j * k + row % k] += value;
                        if ( row % k != j )
                        {
                            block[( row % k ) * k + j] += value;
                        }
                    }
                }
                // The correction is k × k here because every vertex has all k slots, and it is
                // row-major in slot order like block.
                const auto elimination = elimination_of_block_[vertex];
                if ( elimination != NO_ID )
                {
                    const auto& correction
                        = eliminations_[elimination].correction;
                    for ( std::size_t i = 0; i < correction.size(); i++ )
                    {
                        block[i] += correction[i];
                    }
                }
                // The comparison is exact: the block counts as a multiple only if every diagonal
                // entry equals block[0] and every other entry is zero. For example, with k = 2,
                // {5, 0, 0, 5} is emitted as the one value 5, while {5, 1, 1, 5} is emitted as
                // four values.
                bool identity_multiple { true };
                for ( index_t j = 0; j < k; j++ )
                {
                    for ( index_t i = 0; i < k; i++ )
                    {
                        identity_multiple = identity_multiple
                            && block[j * k + i] == ( i == j ? block[0] : 0. );
                    }
                }
                emit( vertex,
                    { block.data(), identity_multiple ? 1 : block.size() },
                    1. );
                // Later couplings come from slot 0's column, one value each.
                for ( auto p = starts[first]; p < starts[first + 1]; p++ )
                {
                    const auto row = static_cast< index_t >( rows[p] );
                    if ( row < nb_kept && row / k != vertex )
                    {
                        emit( row / k,
                            { &values[static_cast< std::size_t >( p )], 1 },
                            1. );
                    }
                }
            } );
    }

    SparseRows VertexCondensation::reduced( const SparseRows& matrix ) const
    {
        // matrix has its rows by original unknowns. Each kept row keeps its entries at kept
        // columns, renumbered, and drops those at eliminated columns. If its block has an
        // elimination, the matching correction row is then emitted over the block's members as
        // well.
        const auto nb_kept = static_cast< index_t >( kept_.size() );
        return build_sparse_rows( nb_kept, nb_kept,
            [&]( index_t row, RowEmitter emit )
            {
                const auto unknown = kept_[row];
                for ( auto p = matrix.row_starts[unknown];
                      p < matrix.row_starts[unknown + 1]; p++ )
                {
                    const auto column = reduced_index_[matrix.columns[p]];
                    if ( column != NO_ID )
                    {
                        emit( column, matrix.values[p] );
                    }
                }
                const auto block = blocks_.block_of[row];
                // Blocks numbered at or past the vertex block count are lone kept later unknowns
                // and have no elimination.
                if ( block >= elimination_of_block_.size()
                    || elimination_of_block_[block] == NO_ID )
                {
                    return;
                }
                const auto& correction
                    = eliminations_[elimination_of_block_[block]].correction;
                const auto members = blocks_.members( block );
                // local_index[row] is this unknown's position among its block's members, the order
                // of the correction's rows.
                const auto* values = correction.data()
                    + std::size_t { blocks_.local_index[row] } * members.size();
                for ( std::size_t i = 0; i < members.size(); i++ )
                {
                    emit( members[i], values[i] );
                }
            } );
    }

    std::vector< double > VertexCondensation::reduced_rhs(
        std::span< const double > rhs ) const
    {
        // rhs is indexed by original unknowns, reduced by kept ones.
        std::vector< double > reduced( kept_.size() );
        for ( std::size_t i = 0; i < kept_.size(); i++ )
        {
            reduced[i] = rhs[kept_[i]];
        }
        // b_s − A_tsᵀ A_tt⁻¹ b_t
        for ( const auto& elimination : eliminations_ )
        {
            const auto nb_tied = elimination.unknowns.size();
            const auto members = blocks_.members( elimination.block );
            for ( std::size_t t = 0; t < nb_tied; t++ )
            {
                // solved is entry t of A_tt⁻¹ b_t, and every slot i of the block loses A_ts[t][i]
                // · solved.
                double solved { 0 };
                for ( std::size_t u = 0; u < nb_tied; u++ )
                {
                    solved += elimination.inverse[t * nb_tied + u]
                        * rhs[elimination.unknowns[u]];
                }
                for ( std::size_t i = 0; i < members.size(); i++ )
                {
                    reduced[members[i]]
                        -= elimination.coupling[t * members.size() + i]
                        * solved;
                }
            }
        }
        return reduced;
    }

    void VertexCondensation::recover(
        std::span< const double > rhs, std::span< double > x ) const
    {
        // x_t = A_tt⁻¹ ( b_t − A_ts x_s )
        for ( const auto& elimination : eliminations_ )
        {
            // x is indexed by original unknowns and must already hold the kept values in their
            // places; the tied entries are overwritten. Eliminations touch disjoint tied unknowns,
            // so their order does not matter.
            const auto nb_tied = elimination.unknowns.size();
            const auto members = blocks_.members( elimination.block );
            std::vector< double > remainder( nb_tied );
            for ( std::size_t t = 0; t < nb_tied; t++ )
            {
                remainder[t] = rhs[elimination.unknowns[t]];
                for ( std::size_t i = 0; i < members.size(); i++ )
                {
                    remainder[t] -= elimination.coupling[t * members.size() + i]
                        * x[kept_[members[i]]];
                }
            }
            for ( std::size_t t = 0; t < nb_tied; t++ )
            {
                double value { 0 };
                for ( std::size_t u = 0; u < nb_tied; u++ )
                {
                    value
                        += elimination.inverse[t * nb_tied + u] * remainder[u];
                }
                x[elimination.unknowns[t]] = value;
            }
        }
    }
} // namespace quarn::detail
