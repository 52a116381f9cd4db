/*
 * Builds the coarse level of an aggregation multigrid from a square sparse matrix stored by rows.
 * strong_connections flags the negative off-diagonal entries that come close to the strongest one
 * of their row. aggregate uses those flags to group the rows in three passes, giving each row the
 * index of its aggregate. smoothed_prolongation turns that ownership into the normalised indicator
 * of the aggregates and applies damped Jacobi steps to it, over the strong entries only.
 * aggregation_prolongation runs these three in that order and stops after aggregating when too few
 * rows were merged.
 */
#include "multigrid/aggregation_prolongation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include <corvane/basic/parallel_for.hpp>

namespace
{
    using quarn::index_t;
    using quarn::NO_ID;
    using quarn::detail::SparseRows;

    // Low enough to take the diagonal neighbours of a grid, whose weights
    // are divided by their squared length, high enough to leave out the
    // couplings two steps away.
    constexpr double STRENGTH_THRESHOLD = 0.3;
    // Two smoothing steps make the coarse basis smooth enough for a
    // fourth-order-like operator: half the iterations of one step on 3D and
    // 2D grids, for coarse matrices about twice as full.
    constexpr int PROLONGATION_SMOOTHING = 2;

    // An off-diagonal entry is a strong connection when it pulls its
    // unknowns together (negative) at least this share as much as the
    // strongest one of its row. The positive entries of a curvature
    // operator link unknowns two steps apart and are left to the smoother.
    std::vector< std::uint8_t > strong_connections( const SparseRows& matrix )
    {
        // One flag per stored entry, aligned with matrix.values; each row writes only its own
        // range, so the parallel rows share nothing.
        std::vector< std::uint8_t > strong( matrix.values.size(), 0 );
        quarn::parallel_for( matrix.nb_rows,
            [&]( index_t row )
            {
                // Starts at zero, so only negative off-diagonal entries can raise it, and a row
                // with none has no strong entry. Example: off-diagonals -4, -1 and +2 give 4 and a
                // threshold of 1.2, so only -4 is strong.
                double strongest { 0 };
                for ( auto p = matrix.row_starts[row];
                      p < matrix.row_starts[row + 1]; p++ )
                {
                    if ( matrix.columns[p] != row )
                    {
                        strongest = std::max( strongest, -matrix.values[p] );
                    }
                }
                for ( auto p = matrix.row_starts[row];
                      p < matrix.row_starts[row + 1]; p++ )
                {
                    strong[p] = matrix.columns[p] != row && strongest > 0
                        && -matrix.values[p] >= STRENGTH_THRESHOLD * strongest;
                }
            } );
        return strong;
    }

    // Greedy aggregation over the strong connections: seeds whose strong
    // neighbours are all free take them, the rest join a neighbouring
    // aggregate, the leftovers group among themselves.
    index_t aggregate( const SparseRows& matrix,
        std::span< const std::uint8_t > strong, std::vector< index_t >& owner )
    {
        const auto size = matrix.nb_rows;
        owner.assign( size, NO_ID );
        index_t nb_aggregates { 0 };
        // First pass, in row order: an unowned row whose strong neighbours are all unowned seeds a
        // new aggregate holding itself and those neighbours.
        for ( index_t row = 0; row < size; row++ )
        {
            if ( owner[row] != NO_ID )
            {
                continue;
            }
            bool free { true };
            bool isolated { true };
            // The loop stops at the first owned strong neighbour; isolated stays true only for a
            // row with no strong entry, and such a row is left to the last pass.
            for ( auto p = matrix.row_starts[row];
                  p < matrix.row_starts[row + 1] && free; p++ )
            {
                if ( strong[p] )
                {
                    isolated = false;
                    free = owner[matrix.columns[p]] == NO_ID;
                }
            }
            if ( !free || isolated )
            {
                continue;
            }
            owner[row] = nb_aggregates;
            for ( auto p = matrix.row_starts[row];
                  p < matrix.row_starts[row + 1]; p++ )
            {
                if ( strong[p] )
                {
                    owner[matrix.columns[p]] = nb_aggregates;
                }
            }
            nb_aggregates++;
        }
        // This pass reads the first-pass owners and writes into a copy, so a row joined here never
        // becomes a target for another row, and row order within the pass does not change the
        // result.
        auto joined = owner;
        for ( index_t row = 0; row < size; row++ )
        {
            if ( owner[row] != NO_ID )
            {
                continue;
            }
            double best { -1 };
            for ( auto p = matrix.row_starts[row];
                  p < matrix.row_starts[row + 1]; p++ )
            {
                const auto neighbour = matrix.columns[p];
                // Joins the aggregate of the strong neighbour with the largest magnitude, and the
                // earlier entry wins a tie; a row with no owned strong neighbour stays unowned.
                if ( strong[p] && owner[neighbour] != NO_ID
                    && std::abs( matrix.values[p] ) > best )
                {
                    best = std::abs( matrix.values[p] );
                    joined[row] = owner[neighbour];
                }
            }
        }
        owner = std::move( joined );
        // Last pass: every row still unowned, isolated ones included, starts an aggregate and
        // pulls in its unowned strong neighbours, so every row ends with an owner in [0,
        // nb_aggregates).
        for ( index_t row = 0; row < size; row++ )
        {
            if ( owner[row] != NO_ID )
            {
                continue;
            }
            owner[row] = nb_aggregates;
            for ( auto p = matrix.row_starts[row];
                  p < matrix.row_starts[row + 1]; p++ )
            {
                if ( strong[p] && owner[matrix.columns[p]] == NO_ID )
                {
                    owner[matrix.columns[p]] = nb_aggregates;
                }
            }
            nb_aggregates++;
        }
        return nb_aggregates;
    }

    // (I - ω D⁻¹A) T over the strong connections alone, the weak ones
    // lumped into the diagonal, T being the normalised indicator of the
    // aggregates: keeps the coarse matrices as sparse as the fine one.
    SparseRows smoothed_prolongation( const SparseRows& matrix,
        std::span< const std::uint8_t > strong,
        std::span< const index_t > owner, index_t nb_aggregates )
    {
        // weight[a] = 1/√(size of aggregate a), so each indicator column has unit Euclidean norm:
        // an aggregate of 4 rows gets 0.5.
        std::vector< double > weight( nb_aggregates, 0. );
        for ( const auto aggregate_id : owner )
        {
            weight[aggregate_id] += 1.;
        }
        for ( auto& value : weight )
        {
            value = 1. / std::sqrt( value );
        }
        const auto size = matrix.nb_rows;
        std::vector< double > inverse_diagonal( size, 0. );
        std::vector< double > row_bound( size, 0. );
        quarn::parallel_for( size,
            [&]( index_t row )
            {
                // The diagonal collects the true diagonal plus every weak entry, which is the
                // lumping; off_diagonal collects the magnitudes of the strong entries.
                double diagonal { 0 };
                double off_diagonal { 0 };
                for ( auto p = matrix.row_starts[row];
                      p < matrix.row_starts[row + 1]; p++ )
                {
                    if ( strong[p] )
                    {
                        off_diagonal += std::abs( matrix.values[p] );
                    }
                    else
                    {
                        diagonal += matrix.values[p];
                    }
                }
                // A non-positive lumped diagonal gives 0, which turns smoothing off for that row:
                // its prolongation row stays the indicator, and its strong entries are emitted as
                // zeros.
                inverse_diagonal[row] = diagonal > 0 ? 1. / diagonal : 0.;
                // With d > 0 this is 1 + Σ|strong|/d, the Gershgorin bound on the eigenvalues of
                // D⁻¹A for this row; rows with a zero inverse give 0.
                row_bound[row] = ( std::abs( diagonal ) + off_diagonal )
                    * inverse_diagonal[row];
            } );
        // The floor keeps omega finite when no row has a positive lumped diagonal.
        const auto bound = std::max(
            1e-300, *std::max_element( row_bound.begin(), row_bound.end() ) );
        // Example: if the largest bound comes from a row with lumped diagonal 4 and strong
        // magnitudes summing to 4, it is 2 and ω = 2/3.
        const auto omega = 4. / ( 3. * bound );
        auto prolongation
            = quarn::detail::build_sparse_rows( size, nb_aggregates,
                [&]( index_t row, quarn::detail::RowEmitter emit )
                {
                    const auto scale = -omega * inverse_diagonal[row];
                    const auto own = owner[row];
                    // The own column gets T minus ω times the lumped diagonal's share, i.e. (1 −
                    // ω)·weight. The diagonal is never strong, so the loop below does not emit it
                    // again, but a strong neighbour in the same aggregate names this column once
                    // more.
                    emit( own,
                        inverse_diagonal[row] > 0 ? ( 1. - omega ) * weight[own]
                                                  : weight[own] );
                    for ( auto p = matrix.row_starts[row];
                          p < matrix.row_starts[row + 1]; p++ )
                    {
                        if ( strong[p] )
                        {
                            const auto target = owner[matrix.columns[p]];
                            emit( target,
                                scale * matrix.values[p] * weight[target] );
                        }
                    }
                } );
        // Each further step multiplies the previous prolongation by the same I − ωD⁻¹A over strong
        // entries; with PROLONGATION_SMOOTHING at 2 this loop runs once.
        for ( int step = 1; step < PROLONGATION_SMOOTHING; step++ )
        {
            // The lambda reads the old prolongation throughout, since it is replaced only after
            // build_sparse_rows has returned the new one.
            prolongation = quarn::detail::build_sparse_rows( size,
                nb_aggregates,
                [&]( index_t row, quarn::detail::RowEmitter emit )
                {
                    const auto scale = -omega * inverse_diagonal[row];
                    const auto keep
                        = inverse_diagonal[row] > 0 ? 1. - omega : 1.;
                    for ( auto q = prolongation.row_starts[row];
                          q < prolongation.row_starts[row + 1]; q++ )
                    {
                        emit( prolongation.columns[q],
                            keep * prolongation.values[q] );
                    }
                    for ( auto p = matrix.row_starts[row];
                          p < matrix.row_starts[row + 1]; p++ )
                    {
                        if ( !strong[p] )
                        {
                            continue;
                        }
                        const auto neighbour = matrix.columns[p];
                        const auto factor = scale * matrix.values[p];
                        for ( auto q = prolongation.row_starts[neighbour];
                              q < prolongation.row_starts[neighbour + 1]; q++ )
                        {
                            emit( prolongation.columns[q],
                                factor * prolongation.values[q] );
                        }
                    }
                } );
        }
        return prolongation;
    }

} // namespace

namespace quarn::detail
{
    std::optional< SparseRows > aggregation_prolongation(
        const SparseRows& matrix, double max_ratio )
    {
        const auto strong = strong_connections( matrix );
        std::vector< index_t > owner;
        const auto nb_aggregates = aggregate( matrix, strong, owner );
        // Example: 1000 rows with max_ratio 0.5 and 600 aggregates give nothing, and no
        // prolongation is built.
        if ( nb_aggregates > max_ratio * matrix.nb_rows )
        {
            return std::nullopt;
        }
        return smoothed_prolongation( matrix, strong, owner, nb_aggregates );
    }
} // namespace quarn::detail
