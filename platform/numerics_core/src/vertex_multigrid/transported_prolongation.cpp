/*
 * Builds the prolongation from coarse to fine unknowns in a block multigrid, and a smoothed form
 * of it. Within each aggregate, the root's slot frame is carried down the aggregation tree: each
 * member's frame is its coupling block's nearest orthogonal matrix times its parent's frame. The
 * rows that these frames give all member unknowns are orthonormalised column by column, and each
 * surviving column becomes one coarse unknown, numbered aggregate after aggregate. The
 * prolongation rows and the coarse blocks are then read from this per-unknown basis.
 * smoothed_prolongation applies one damped Jacobi step to any prolongation, with a damping set by
 * one Gershgorin bound over the whole matrix.
 */
#include "vertex_multigrid/transported_prolongation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include <Eigen/Dense>

#include <corvane/basic/parallel_for.hpp>

namespace
{
    using quarn::index_t;
    using quarn::NO_ID;
    using quarn::detail::SparseRows;
    using quarn::detail::UnknownBlocks;
    using Matrix = Eigen::MatrixXd;

    // A coupling block this close to a multiple of an orthogonal matrix
    // (relative Frobenius distance of its Gram matrix) is taken as one,
    // without a singular value decomposition.
    constexpr double ORTHOGONALITY_TOLERANCE = 1e-10;
    // A basis vector that keeps less than this share of its norm once
    // orthogonalised against the previous ones adds nothing.
    constexpr double RANK_TOLERANCE = 1e-8;

    // The orthogonal matrix nearest to a block (its polar factor).
    Matrix nearest_orthogonal( const Matrix& block )
    {
        const auto size = block.rows();
        const Matrix gram = block.transpose() * block;
        // scale2 is the mean squared singular value, trace(BᵀB) / n, so a block that is s times an
        // orthogonal matrix gives scale2 = s².
        const auto scale2 = gram.trace() / static_cast< double >( size );
        // A zero block, or one whose trace is NaN, gives no direction to follow, so the identity
        // carries the slots unchanged.
        if ( !( scale2 > 0 ) )
        {
            return Matrix::Identity( size, size );
        }
        // If BᵀB lies within tolerance of s²I, then B / s is already orthogonal. For example, B =
        // 3R with R a rotation gives BᵀB = 9I and scale2 = 9, and the result is 3R / 3 = R.
        if ( ( gram - scale2 * Matrix::Identity( size, size ) ).norm()
            <= ORTHOGONALITY_TOLERANCE * scale2 )
        {
            return block / std::sqrt( scale2 );
        }
        // Otherwise U Vᵀ, taken from B = U Σ Vᵀ, is the polar factor. Full U and V keep it square
        // when B is rank deficient.
        const Eigen::JacobiSVD< Matrix > svd { block,
            Eigen::ComputeFullU | Eigen::ComputeFullV };
        return svd.matrixU() * svd.matrixV().transpose();
    }

    // How the slots of `block` follow those of `parent`: the negated
    // coupling block (slots of block by slots of parent) is, on a
    // difference operator, a positive multiple of that map.
    Matrix transport( const SparseRows& matrix, const UnknownBlocks& blocks,
        index_t block, index_t parent )
    {
        const auto size = static_cast< Eigen::Index >( blocks.block_size );
        Matrix coupling = Matrix::Zero( size, size );
        // Entries in the rows of the block's unknowns whose column lies in parent are summed with
        // their sign flipped, at (slot of row, slot of column). For copies of an edge Laplacian
        // with weight w, the entries −w give the coupling wI, whose nearest orthogonal matrix is
        // I. A slot missing from either block leaves a zero row or column here.
        for ( const auto unknown : blocks.members( block ) )
        {
            const auto slot = blocks.slots[unknown];
            for ( auto p = matrix.row_starts[unknown];
                  p < matrix.row_starts[unknown + 1]; p++ )
            {
                const auto column = matrix.columns[p];
                if ( blocks.block_of[column] == parent )
                {
                    coupling( slot, blocks.slots[column] ) -= matrix.values[p];
                }
            }
        }
        return nearest_orthogonal( coupling );
    }

    // Orthonormalises the columns in order, returning the mask of those
    // that add a direction; the others are zeroed.
    std::uint32_t orthonormalise( Matrix& basis )
    {
        // Bit c is set when column c survives. A 32-bit mask covers block sizes up to
        // MAX_BLOCK_SIZE.
        std::uint32_t kept { 0 };
        for ( Eigen::Index column = 0; column < basis.cols(); column++ )
        {
            auto vector = basis.col( column );
            const auto original = vector.norm();
            // Two Gram–Schmidt passes: the second removes what rounding left of the projections
            // made in the first, so the kept columns stay orthogonal to working precision.
            for ( int pass = 0; pass < 2; pass++ )
            {
                for ( Eigen::Index previous = 0; previous < column; previous++ )
                {
                    // Only kept columns are projected out; dropped ones are already zero.
                    if ( ( kept >> previous & 1U ) != 0 )
                    {
                        vector -= basis.col( previous ).dot( vector )
                            * basis.col( previous );
                    }
                }
            }
            const auto norm = vector.norm();
            // A column that was zero from the start, or whose residual is at most 1e-8 of its
            // original norm, depends on the kept ones and is zeroed. With identity transports, a
            // root slot that no member unknown carries gives an all-zero column.
            if ( original > 0 && norm > RANK_TOLERANCE * original )
            {
                vector /= norm;
                kept |= 1U << column;
            }
            else
            {
                vector.setZero();
            }
        }
        return kept;
    }
} // namespace

namespace quarn::detail
{
    BlockCoarsening transported_prolongation( const SparseRows& matrix,
        const UnknownBlocks& blocks, const BlockAggregates& aggregates )
    {
        const auto block_size = blocks.block_size;
        const auto nb_unknowns = static_cast< index_t >( blocks.slots.size() );
        const auto nb_aggregates = aggregates.nb_aggregates;
        // Row of each fine unknown in its aggregate's basis.
        std::vector< double > basis(
            std::size_t { nb_unknowns } * block_size, 0. );
        std::vector< std::uint32_t > kept( nb_aggregates, 0 );
        // Aggregates run in parallel. Each writes only its own kept entry and the basis rows of
        // its own members' unknowns.
        parallel_for( nb_aggregates,
            [&]( index_t aggregate )
            {
                const auto begin = aggregates.starts[aggregate];
                const auto end = aggregates.starts[aggregate + 1];
                const auto size = static_cast< Eigen::Index >( block_size );
                // carried[i] maps the root's slots to member i's slots: the product of the
                // transports along the tree path from the root.
                std::vector< Matrix > carried( end - begin );
                Eigen::Index nb_rows { 0 };
                for ( auto k = begin; k < end; k++ )
                {
                    const auto block = aggregates.members[k];
                    nb_rows += blocks.size( block );
                    const auto parent = aggregates.parent[block];
                    if ( parent == NO_ID )
                    {
                        carried[k - begin] = Matrix::Identity( size, size );
                        continue;
                    }
                    // The parent is searched among the members from begin. It must be a member of
                    // the same aggregate, listed before its child, so that its carried matrix is
                    // already computed.
                    auto parent_position = begin;
                    while ( aggregates.members[parent_position] != parent )
                    {
                        parent_position++;
                    }
                    // carried(child) = T(child ← parent) · carried(parent), so the frames compose
                    // along the path.
                    carried[k - begin]
                        = transport( matrix, blocks, block, parent )
                        * carried[parent_position - begin];
                }
                // One row per member unknown, in member order: the row of its block's carried
                // matrix at the unknown's slot. A block without a slot adds no row for it.
                Matrix rows( nb_rows, size );
                Eigen::Index row { 0 };
                for ( auto k = begin; k < end; k++ )
                {
                    for ( const auto unknown :
                        blocks.members( aggregates.members[k] ) )
                    {
                        rows.row( row++ )
                            = carried[k - begin].row( blocks.slots[unknown] );
                    }
                }
                kept[aggregate] = orthonormalise( rows );
                // The second walk visits members in the same order, so row i goes back to the
                // unknown it came from.
                row = 0;
                for ( auto k = begin; k < end; k++ )
                {
                    for ( const auto unknown :
                        blocks.members( aggregates.members[k] ) )
                    {
                        for ( Eigen::Index slot = 0; slot < size; slot++ )
                        {
                            basis[std::size_t { unknown } * block_size
                                + static_cast< std::size_t >( slot )]
                                = rows( row, slot );
                        }
                        row++;
                    }
                }
            } );

        // first_coarse[a] is the index of aggregate a's first coarse unknown, a prefix sum of the
        // kept counts. For example, masks 0b011 and 0b101 give counts 2 and 2 and first_coarse {0,
        // 2, 4}. This runs sequentially because each entry depends on the previous one.
        std::vector< index_t > first_coarse( nb_aggregates + 1, 0 );
        std::vector< index_t > counts( nb_aggregates );
        std::vector< std::uint8_t > coarse_slots;
        for ( index_t aggregate = 0; aggregate < nb_aggregates; aggregate++ )
        {
            counts[aggregate]
                = static_cast< index_t >( std::popcount( kept[aggregate] ) );
            first_coarse[aggregate + 1]
                = first_coarse[aggregate] + counts[aggregate];
            // Lists each aggregate's kept slots in increasing order, aggregate after aggregate:
            // the same numbering the prolongation rows use below.
            for ( index_t slot = 0; slot < block_size; slot++ )
            {
                if ( ( kept[aggregate] >> slot & 1U ) != 0 )
                {
                    coarse_slots.push_back(
                        static_cast< std::uint8_t >( slot ) );
                }
            }
        }
        BlockCoarsening result;
        result.prolongation = build_sparse_rows( nb_unknowns,
            first_coarse.back(),
            [&]( index_t unknown, RowEmitter emit )
            {
                const auto aggregate
                    = aggregates.owner[blocks.block_of[unknown]];
                // An unknown whose block belongs to no aggregate gets an empty row and has no
                // coarse counterpart.
                if ( aggregate == NO_ID )
                {
                    return;
                }
                // Coarse columns follow the kept bits. With kept = 0b101 and first_coarse = 7,
                // slot 0 goes to column 7 and slot 2 to column 8.
                auto coarse = first_coarse[aggregate];
                for ( index_t slot = 0; slot < block_size; slot++ )
                {
                    if ( ( kept[aggregate] >> slot & 1U ) == 0 )
                    {
                        continue;
                    }
                    const auto value
                        = basis[std::size_t { unknown } * block_size + slot];
                    // Exact zeros are not emitted, which keeps the prolongation sparse where a
                    // transported frame does not mix slots.
                    if ( value != 0 )
                    {
                        emit( coarse, value );
                    }
                    coarse++;
                }
            } );
        result.coarse_blocks = consecutive_unknown_blocks(
            block_size, counts, std::move( coarse_slots ) );
        return result;
    }

    SparseRows smoothed_prolongation( const SparseRows& matrix,
        const UnknownBlocks& blocks, const SparseRows& prolongation )
    {
        const auto size = matrix.nb_rows;
        // True for an entry whose column lies in another block than its row. Couplings within a
        // block, other than the diagonal, are left out of A_b here and in the product below.
        const auto between_blocks = [&]( index_t row, std::size_t p )
        { return blocks.block_of[matrix.columns[p]] != blocks.block_of[row]; };
        std::vector< double > inverse_diagonal( size, 0. );
        std::vector< double > row_bound( size, 0. );
        parallel_for( size,
            [&]( index_t row )
            {
                // Repeated diagonal entries of a row add up.
                double diagonal { 0 };
                double off_diagonal { 0 };
                for ( auto p = matrix.row_starts[row];
                      p < matrix.row_starts[row + 1]; p++ )
                {
                    if ( matrix.columns[p] == row )
                    {
                        diagonal += matrix.values[p];
                    }
                    else if ( between_blocks( row, p ) )
                    {
                        off_diagonal += std::abs( matrix.values[p] );
                    }
                }
                // A row with a nonpositive diagonal keeps inverse_diagonal 0 and row_bound 0: it
                // gets scale 0 below and keep 1, so its prolongation row stays as it was.
                if ( diagonal > 0 )
                {
                    inverse_diagonal[row] = 1. / diagonal;
                    row_bound[row] = 1. + off_diagonal / diagonal;
                }
            } );
        // The largest Gershgorin bound 1 + Σ|a_ij| / a_ii of D⁻¹A_b, and at least 1. A row with
        // diagonal 4 and between-block entries −1, −1, −2 gives 1 + 4/4 = 2; if it is the largest,
        // ω = 4 / (3 · 2) = 2/3.
        const auto bound = std::max(
            1., *std::max_element( row_bound.begin(), row_bound.end() ) );
        const auto omega = 4. / ( 3. * bound );
        return build_sparse_rows( prolongation.nb_rows, prolongation.nb_columns,
            [&]( index_t row, RowEmitter emit )
            {
                // The diagonal part of A_b contributes D⁻¹D P = P, so the row's own entries are
                // scaled by 1 − ω.
                const auto keep = inverse_diagonal[row] > 0 ? 1. - omega : 1.;
                for ( auto q = prolongation.row_starts[row];
                      q < prolongation.row_starts[row + 1]; q++ )
                {
                    emit( prolongation.columns[q],
                        keep * prolongation.values[q] );
                }
                // Each between-block entry a_rm adds −ω a_rm / a_rr times row m of the
                // prolongation.
                const auto scale = -omega * inverse_diagonal[row];
                for ( auto p = matrix.row_starts[row];
                      p < matrix.row_starts[row + 1]; p++ )
                {
                    if ( !between_blocks( row, p ) )
                    {
                        continue;
                    }
                    const auto middle = matrix.columns[p];
                    const auto factor = scale * matrix.values[p];
                    for ( auto q = prolongation.row_starts[middle];
                          q < prolongation.row_starts[middle + 1]; q++ )
                    {
                        emit( prolongation.columns[q],
                            factor * prolongation.values[q] );
                    }
                }
            } );
    }
} // namespace quarn::detail
