/*
 * Builds the coarse level of a multigrid hierarchy for a block matrix whose vertices carry k slots
 * each, with one scalar prolongation serving every slot. stiff_projections first finds, per
 * vertex, the directions its own block holds far more stiffly than its couplings, and stores a
 * projection onto the rest. smoothed_vertex_prolongation then smooths the scaled aggregate
 * indicator with one damped Jacobi step over couplings measured through those projections.
 * coarsen_copies runs these in that order, forms M Π (P_s ⊗ I) row by row (in full at unprojected
 * vertices, as rank × k blocks at projected ones), and sums those rows through the restriction
 * into the coarse matrix.
 */
#include "vertex_multigrid/copies_coarsening.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <Eigen/Dense>
#include <tbb/enumerable_thread_specific.h>

#include <corvane/basic/parallel_for.hpp>

#include "vertex_multigrid/unknown_blocks.hpp"

namespace
{
    using quarn::index_t;
    using quarn::NO_ID;
    using quarn::detail::CopiesBlockEmitter;
    using quarn::detail::CopiesMatrix;
    using quarn::detail::SparseRows;
    using quarn::detail::StiffProjections;

    // Room for one dense block; the fixed-size buffers below rely on block_size never exceeding
    // MAX_BLOCK_SIZE.
    constexpr std::size_t MAX_BLOCK_ENTRIES
        = quarn::detail::MAX_BLOCK_SIZE * quarn::detail::MAX_BLOCK_SIZE;
    // A direction of a vertex is stiff when its block holds it more than
    // this many times as stiffly as the vertex's couplings do (their
    // Gershgorin sum, about the diagonal of an edge Laplacian).
    constexpr double STIFFNESS_RATIO = 10;

    // The kept directions of a vertex (eigenvectors of its block), when
    // some direction is stiff.
    std::vector< double > soft_basis(
        const CopiesMatrix& matrix, index_t vertex, index_t& rank )
    {
        // rank is set only on the paths that build a basis; when the result is empty the caller
        // does not read it.
        const auto k = matrix.block_size;
        double couplings { 0 };
        auto own = NO_ID;
        for ( auto b = matrix.row_starts[vertex];
              b < matrix.row_starts[vertex + 1]; b++ )
        {
            if ( matrix.columns[b] == vertex )
            {
                own = static_cast< index_t >( b );
            }
            else
            {
                couplings += matrix.norm( b )
                    / std::sqrt( static_cast< double >( k ) );
            }
        }
        // A vertex without a diagonal block keeps all its directions.
        if ( own == NO_ID )
        {
            return {};
        }
        const auto limit = STIFFNESS_RATIO * couplings;
        const auto* values = matrix.block_values( own );
        if ( !matrix.is_dense( own ) )
        {
            // A multiple of the identity: all its directions or none.
            rank = 0;
            return values[0] > limit
                ? std::vector< double >( std::size_t { k } * k, 0. )
                : std::vector< double > {};
        }
        // Gershgorin: no eigenvalue above the largest row sum.
        double largest_row { 0 };
        for ( index_t j = 0; j < k; j++ )
        {
            double sum { 0 };
            for ( index_t i = 0; i < k; i++ )
            {
                sum += std::abs( values[j * k + i] );
            }
            largest_row = std::max( largest_row, sum );
        }
        // Every eigenvalue is at most largest_row, so none can pass the limit and no eigen solve
        // is needed.
        if ( largest_row <= limit )
        {
            return {};
        }
        const auto size = static_cast< Eigen::Index >( k );
        const Eigen::Map< const Eigen::Matrix< double, Eigen::Dynamic,
            Eigen::Dynamic, Eigen::RowMajor > >
            block { values, size, size };
        // The self-adjoint solver treats the block as symmetric.
        const Eigen::SelfAdjointEigenSolver< Eigen::MatrixXd > eigen {
            Eigen::MatrixXd { block }
        };
        // Kept eigenvectors fill the first rank rows; rows past rank stay zero, so a basis is
        // always k × k.
        std::vector< double > basis( std::size_t { k } * k, 0. );
        rank = 0;
        for ( Eigen::Index e = 0; e < size; e++ )
        {
            if ( eigen.eigenvalues()( e ) > limit )
            {
                continue;
            }
            for ( Eigen::Index i = 0; i < size; i++ )
            {
                basis[rank * k + static_cast< std::size_t >( i )]
                    = eigen.eigenvectors()( i, e );
            }
            rank++;
        }
        // Nothing is stiff after all: an empty result means no projection, as in the cases above.
        if ( rank == k )
        {
            return {};
        }
        return basis;
    }

    // Bases are computed in parallel, each call writing only its own vertex's entries of found and
    // ranks; the vertices that got one are then numbered serially.
    StiffProjections stiff_projections( const CopiesMatrix& matrix )
    {
        const auto k = matrix.block_size;
        const auto k2 = std::size_t { k } * k;
        const auto nb_vertices = matrix.nb_vertices();
        std::vector< std::vector< double > > found( nb_vertices );
        std::vector< index_t > ranks( nb_vertices, 0 );
        quarn::parallel_for( nb_vertices,
            [&]( index_t vertex )
            { found[vertex] = soft_basis( matrix, vertex, ranks[vertex] ); } );
        // Numbered in vertex order.
        StiffProjections result;
        result.block_size = k;
        result.index.assign( nb_vertices, NO_ID );
        for ( index_t vertex = 0; vertex < nb_vertices; vertex++ )
        {
            // Empty means the vertex keeps all its directions and gets no projection index.
            if ( found[vertex].empty() )
            {
                continue;
            }
            result.index[vertex]
                = static_cast< index_t >( result.ranks.size() );
            result.ranks.push_back( ranks[vertex] );
            result.bases.insert( result.bases.end(), found[vertex].begin(),
                found[vertex].end() );
        }
        // Π = Σ_r v_r v_rᵀ over the kept rows; a rank-0 vertex keeps an all-zero projection, which
        // zeroes every slot when applied.
        result.projections.assign( result.bases.size(), 0. );
        quarn::parallel_for( static_cast< index_t >( result.ranks.size() ),
            [&]( index_t p )
            {
                const auto* basis = result.bases.data() + p * k2;
                auto* projection = result.projections.data() + p * k2;
                for ( index_t r = 0; r < result.ranks[p]; r++ )
                {
                    for ( index_t j = 0; j < k; j++ )
                    {
                        for ( index_t i = 0; i < k; i++ )
                        {
                            projection[j * k + i]
                                += basis[r * k + j] * basis[r * k + i];
                        }
                    }
                }
            } );
        return result;
    }

    // out = left · right, k × k by rows.
    void multiply_blocks(
        const double* left, const double* right, index_t k, double* out )
    {
        std::fill( out, out + std::size_t { k } * k, 0. );
        for ( index_t j = 0; j < k; j++ )
        {
            for ( index_t m = 0; m < k; m++ )
            {
                const auto factor = left[j * k + m];
                for ( index_t i = 0; i < k; i++ )
                {
                    out[j * k + i] += factor * right[m * k + i];
                }
            }
        }
    }

    // tr(A B) for k × k blocks by rows.
    double trace_of_product( const double* a, const double* b, index_t k )
    {
        double trace { 0 };
        for ( index_t j = 0; j < k; j++ )
        {
            for ( index_t i = 0; i < k; i++ )
            {
                trace += a[j * k + i] * b[i * k + j];
            }
        }
        return trace;
    }

    // Mean diagonal of Π_v B Π_u, a null projection being the identity.
    double projected_mean_diagonal( const CopiesMatrix& matrix,
        std::size_t block, const double* left, const double* right )
    {
        const auto k = matrix.block_size;
        const auto mean = [k]( double trace )
        { return trace / static_cast< double >( k ); };
        // No projection on either side: the block's own mean diagonal.
        if ( left == nullptr && right == nullptr )
        {
            return matrix.mean_diagonal( block );
        }
        const auto* values = matrix.block_values( block );
        if ( !matrix.is_dense( block ) )
        {
            // For a·I, Π_v (a I) Π_u = a Π_v Π_u, so the trace is a tr(Π_v Π_u); with one side
            // missing it is a tr(Π).
            if ( left != nullptr && right != nullptr )
            {
                return values[0] * mean( trace_of_product( left, right, k ) );
            }
            const auto* side = left != nullptr ? left : right;
            double trace { 0 };
            for ( index_t j = 0; j < k; j++ )
            {
                trace += side[j * k + j];
            }
            return values[0] * mean( trace );
        }
        if ( left == nullptr || right == nullptr || left == right )
        {
            // tr(B Π), Π being idempotent when both sides are the same.
            return mean(
                trace_of_product( values, left != nullptr ? left : right, k ) );
        }
        // Distinct projections on both sides: tr(Π_v B Π_u) through a k × k temporary.
        double projected[MAX_BLOCK_ENTRIES];
        multiply_blocks( left, values, k, projected );
        return mean( trace_of_product( projected, right, k ) );
    }

    // (I − ω D⁻¹ L) T, T being the normalised indicator of the aggregates,
    // L the mean diagonals of the projected blocks between vertices and D
    // those of the vertices' own, ω = 4 / 3 over the Gershgorin bound of
    // D⁻¹L.
    SparseRows smoothed_vertex_prolongation( const CopiesMatrix& matrix,
        const StiffProjections& projections,
        const quarn::detail::BlockAggregates& aggregates )
    {
        const auto nb_vertices = matrix.nb_vertices();
        std::vector< double > weight( aggregates.nb_aggregates );
        for ( index_t aggregate = 0; aggregate < aggregates.nb_aggregates;
              aggregate++ )
        {
            // 1/√size gives each indicator column unit norm: an aggregate of 4 vertices weighs
            // each of them 0.5.
            weight[aggregate] = 1.
                / std::sqrt(
                    static_cast< double >( aggregates.starts[aggregate + 1]
                        - aggregates.starts[aggregate] ) );
        }
        // Indexed like the matrix's blocks, so the emitting pass below reads the value computed
        // for the same block.
        std::vector< double > couplings( matrix.nb_blocks() );
        std::vector< double > inverse_diagonal( nb_vertices, 0. );
        // Rows with no positive diagonal keep a bound of 1 and a zero inverse, and are left
        // unsmoothed.
        std::vector< double > row_bound( nb_vertices, 1. );
        quarn::parallel_for( nb_vertices,
            [&]( index_t vertex )
            {
                const auto* left = projections.projection( vertex );
                double diagonal { 0 };
                double off_diagonal { 0 };
                for ( auto b = matrix.row_starts[vertex];
                      b < matrix.row_starts[vertex + 1]; b++ )
                {
                    const auto other = matrix.columns[b];
                    couplings[b] = projected_mean_diagonal(
                        matrix, b, left, projections.projection( other ) );
                    if ( other == vertex )
                    {
                        diagonal += couplings[b];
                    }
                    else
                    {
                        off_diagonal += std::abs( couplings[b] );
                    }
                }
                // In this row D⁻¹L has 1 on the diagonal and off-diagonal absolute sum off/diag,
                // giving the Gershgorin bound 1 + off/diag: diagonal 4 with off-diagonal 4 gives
                // 2.
                if ( diagonal > 0 )
                {
                    inverse_diagonal[vertex] = 1. / diagonal;
                    row_bound[vertex] = 1. + off_diagonal / diagonal;
                }
            } );
        const auto bound
            = *std::max_element( row_bound.begin(), row_bound.end() );
        // With a largest bound of 2, ω = 4 / 6 ≈ 0.67.
        const auto omega = 4. / ( 3. * bound );
        return quarn::detail::build_sparse_rows( nb_vertices,
            aggregates.nb_aggregates,
            [&]( index_t vertex, quarn::detail::RowEmitter emit )
            {
                const auto own = aggregates.owner[vertex];
                // The diagonal of I − ω D⁻¹L is 1 − ω; an unsmoothed row keeps the plain indicator
                // entry.
                emit( own,
                    ( inverse_diagonal[vertex] > 0 ? 1. - omega : 1. )
                        * weight[own] );
                // Zero for unsmoothed rows, whose neighbours then add nothing.
                const auto scale = -omega * inverse_diagonal[vertex];
                for ( auto b = matrix.row_starts[vertex];
                      b < matrix.row_starts[vertex + 1]; b++ )
                {
                    const auto other = matrix.columns[b];
                    if ( other != vertex )
                    {
                        // Each neighbour contributes to the aggregate that owns it, scaled by that
                        // aggregate's weight; several neighbours may name the same aggregate.
                        const auto target = aggregates.owner[other];
                        emit( target, scale * couplings[b] * weight[target] );
                    }
                }
            } );
    }

    // Emits the blocks of row `vertex` of M Π (P_s ⊗ I), by aggregate.
    void emit_projected_row( const CopiesMatrix& matrix,
        const StiffProjections& projections, const SparseRows& prolongation,
        index_t vertex, CopiesBlockEmitter emit )
    {
        const auto k = matrix.block_size;
        const auto k2 = std::size_t { k } * k;
        // product is reused from block to block, so an emitted span is valid only during its emit
        // call and the emitter must consume it at once.
        double product[MAX_BLOCK_ENTRIES];
        for ( auto b = matrix.row_starts[vertex];
              b < matrix.row_starts[vertex + 1]; b++ )
        {
            const auto other = matrix.columns[b];
            const auto* right = projections.projection( other );
            const auto* values = matrix.block_values( b );
            // The block times Π_u, by a factor.
            std::span< const double > block { values,
                matrix.is_dense( b ) ? k2 : 1 };
            double scale { 1 };
            // a I Π_u = a Π_u: the projection itself is sent with a as the factor, with no product
            // needed.
            if ( right != nullptr && !matrix.is_dense( b ) )
            {
                block = { right, k2 };
                scale = values[0];
            }
            else if ( right != nullptr )
            {
                multiply_blocks( values, right, k, product );
                block = { product, k2 };
            }
            // Row other of P_s spreads the block over the aggregates it touches, each scaled by
            // its prolongation value.
            for ( auto q = prolongation.row_starts[other];
                  q < prolongation.row_starts[other + 1]; q++ )
            {
                emit( prolongation.columns[q], block,
                    scale * prolongation.values[q] );
            }
        }
    }

    // The blocks of one row over the aggregates, dense while accumulated.
    struct BlockRow
    {
        explicit BlockRow( index_t nb_columns )
            : position( nb_columns, NO_ID )
        {
        }

        // position maps an aggregate to its slot in columns, or NO_ID; it is reset to all NO_ID
        // after each row so the thread's next row starts clean.
        std::vector< index_t > position;
        std::vector< index_t > columns;
        // k² values per entry of columns, in the same order.
        std::vector< double > blocks;
    };

    // Rows of Π M Π (P_s ⊗ I) at the projected vertices, each block stored
    // as Vᵀ Y (rank × k, V the vertex's basis by rows) since Π = V Vᵀ:
    // a fraction of its dense size.
    struct ProjectedRows
    {
        std::vector< std::size_t > row_starts;
        std::vector< index_t > columns;
        std::vector< double > values;
        // Start of each row's values; its blocks have rank · k each.
        std::vector< std::size_t > value_starts;
    };

    ProjectedRows projected_rows( const CopiesMatrix& matrix,
        const StiffProjections& projections, const SparseRows& prolongation )
    {
        const auto k = matrix.block_size;
        const auto k2 = std::size_t { k } * k;
        const auto nb_vertices = matrix.nb_vertices();
        // One accumulator per thread, sized to the aggregates and reused across that thread's
        // rows.
        tbb::enumerable_thread_specific< BlockRow > rows { [&]
            { return BlockRow { prolongation.nb_columns }; } };
        // The number of blocks of each row first, so that the rows are
        // allocated once and filled in place.
        std::vector< index_t > lengths( nb_vertices, 0 );
        quarn::parallel_for( nb_vertices,
            [&]( index_t vertex )
            {
                // Only projected vertices get reduced rows; coarsen_copies builds the others in
                // full.
                if ( projections.projection( vertex ) == nullptr )
                {
                    return;
                }
                auto& row = rows.local();
                emit_projected_row( matrix, projections, prolongation, vertex,
                    [&]( index_t column, std::span< const double >, double )
                    {
                        if ( row.position[column] == NO_ID )
                        {
                            // 0 only marks the column as seen; this pass needs nothing but the
                            // count.
                            row.position[column] = 0;
                            row.columns.push_back( column );
                        }
                    } );
                lengths[vertex] = static_cast< index_t >( row.columns.size() );
                for ( const auto column : row.columns )
                {
                    row.position[column] = NO_ID;
                }
                row.columns.clear();
            } );
        ProjectedRows result;
        result.row_starts.assign( std::size_t { nb_vertices } + 1, 0 );
        result.value_starts.assign( std::size_t { nb_vertices } + 1, 0 );
        for ( index_t vertex = 0; vertex < nb_vertices; vertex++ )
        {
            result.row_starts[vertex + 1]
                = result.row_starts[vertex] + lengths[vertex];
            // A row takes lengths · rank · k values: 3 columns with rank 2 and k = 3 take 18, and
            // a rank-0 row keeps its columns but no values.
            const auto rank = projections.projection( vertex ) == nullptr
                ? 0
                : projections.ranks[projections.index[vertex]];
            result.value_starts[vertex + 1] = result.value_starts[vertex]
                + std::size_t { lengths[vertex] } * rank * k;
        }
        result.columns.resize( result.row_starts.back() );
        result.values.resize( result.value_starts.back() );
        quarn::parallel_for( nb_vertices,
            [&]( index_t vertex )
            {
                // Skips unprojected vertices and rows without columns; the columns emitted here
                // must match the first pass, which sized this row.
                if ( lengths[vertex] == 0 )
                {
                    return;
                }
                auto& row = rows.local();
                emit_projected_row( matrix, projections, prolongation, vertex,
                    [&]( index_t column, std::span< const double > block,
                        double factor )
                    {
                        if ( row.position[column] == NO_ID )
                        {
                            row.position[column]
                                = static_cast< index_t >( row.columns.size() );
                            row.columns.push_back( column );
                            row.blocks.resize( row.blocks.size() + k2, 0. );
                        }
                        quarn::detail::add_scaled_block(
                            row.blocks.data() + row.position[column] * k2, k,
                            block, factor );
                    } );
                // Vᵀ Y for each block of the row.
                const auto rank = projections.ranks[projections.index[vertex]];
                const auto* basis = projections.basis( vertex );
                auto* out = result.values.data() + result.value_starts[vertex];
                for ( std::size_t c = 0; c < row.columns.size(); c++ )
                {
                    row.position[row.columns[c]] = NO_ID;
                    result.columns[result.row_starts[vertex] + c]
                        = row.columns[c];
                    const auto* values = row.blocks.data() + c * k2;
                    // Row q of the stored block is basis row q times Y, k values per column; basis
                    // rows past rank are zero and not stored.
                    for ( index_t q = 0; q < rank; q++ )
                    {
                        for ( index_t i = 0; i < k; i++ )
                        {
                            double sum { 0 };
                            for ( index_t j = 0; j < k; j++ )
                            {
                                sum += basis[q * k + j] * values[j * k + i];
                            }
                            *out++ = sum;
                        }
                    }
                }
                row.columns.clear();
                row.blocks.clear();
            } );
        return result;
    }
} // namespace

namespace quarn::detail
{
    // Strength graph for aggregation: off-diagonal blocks only, each weighted by its Frobenius
    // norm, so no vertex links to itself.
    SparseRows copies_couplings( const CopiesMatrix& matrix )
    {
        return build_sparse_rows( matrix.nb_vertices(), matrix.nb_vertices(),
            [&]( index_t vertex, RowEmitter emit )
            {
                for ( auto b = matrix.row_starts[vertex];
                      b < matrix.row_starts[vertex + 1]; b++ )
                {
                    if ( matrix.columns[b] != vertex )
                    {
                        emit( matrix.columns[b], matrix.norm( b ) );
                    }
                }
            } );
    }

    CopiesCoarsening coarsen_copies(
        const CopiesMatrix& matrix, const BlockAggregates& aggregates )
    {
        const auto k = matrix.block_size;
        const auto k2 = std::size_t { k } * k;
        CopiesCoarsening result;
        // Order matters: the prolongation's smoothing reads the projections, and the restriction
        // is its transpose.
        result.projections = stiff_projections( matrix );
        const auto& projections = result.projections;
        result.prolongation
            = smoothed_vertex_prolongation( matrix, projections, aggregates );
        result.restriction = transpose( result.prolongation );
        const auto& prolongation = result.prolongation;
        const auto& restriction = result.restriction;
        // M Π (P_s ⊗ I) at the vertices that keep all their directions,
        // Π M Π (P_s ⊗ I) in reduced form at the others.
        const auto product = build_copies_matrix( k, matrix.nb_vertices(),
            aggregates.nb_aggregates,
            [&]( index_t vertex, CopiesBlockEmitter emit )
            {
                // Projected vertices get empty rows here; their part comes from reduced below.
                if ( projections.projection( vertex ) == nullptr )
                {
                    emit_projected_row(
                        matrix, projections, prolongation, vertex, emit );
                }
            } );
        const auto reduced
            = projected_rows( matrix, projections, prolongation );
        // (P_s ⊗ I)ᵀ Π M Π (P_s ⊗ I)
        result.coarse = build_copies_matrix( k, aggregates.nb_aggregates,
            aggregates.nb_aggregates,
            [&]( index_t aggregate, CopiesBlockEmitter emit )
            {
                double block[MAX_BLOCK_ENTRIES];
                // Row aggregate of the restriction lists the vertices whose prolongation touches
                // it, with their weights.
                for ( auto p = restriction.row_starts[aggregate];
                      p < restriction.row_starts[aggregate + 1]; p++ )
                {
                    const auto vertex = restriction.columns[p];
                    for ( auto b = product.row_starts[vertex];
                          b < product.row_starts[vertex + 1]; b++ )
                    {
                        // A multiple of the identity passes as one value, a dense block as k².
                        emit( product.columns[b],
                            { product.block_values( b ),
                                product.is_dense( b ) ? k2 : 1 },
                            restriction.values[p] );
                    }
                    // Unprojected vertices, and projected ones without columns, have nothing
                    // reduced to add.
                    if ( reduced.row_starts[vertex]
                        == reduced.row_starts[vertex + 1] )
                    {
                        continue;
                    }
                    // V (Vᵀ Y)
                    const auto rank
                        = projections.ranks[projections.index[vertex]];
                    const auto* basis = projections.basis( vertex );
                    const auto* values
                        = reduced.values.data() + reduced.value_starts[vertex];
                    for ( auto c = reduced.row_starts[vertex];
                          c < reduced.row_starts[vertex + 1]; c++ )
                    {
                        // block[j][i] = Σ_q v_q[j] W[q][i] rebuilds Π Y from the stored rank × k
                        // form; block is refilled per column, and emit accumulates it before the
                        // next.
                        std::fill( block, block + k2, 0. );
                        for ( index_t q = 0; q < rank; q++ )
                        {
                            for ( index_t j = 0; j < k; j++ )
                            {
                                const auto factor = basis[q * k + j];
                                for ( index_t i = 0; i < k; i++ )
                                {
                                    block[j * k + i]
                                        += factor * values[q * k + i];
                                }
                            }
                        }
                        // Step to the next column's rank × k values.
                        values += std::size_t { rank } * k;
                        emit( reduced.columns[c], { block, k2 },
                            restriction.values[p] );
                    }
                }
            } );
        return result;
    }

    void StiffProjections::apply( std::span< double > x ) const
    {
        const auto k = block_size;
        parallel_for( static_cast< index_t >( index.size() ),
            [&]( index_t vertex )
            {
                // Vertices without a projection keep their slots unchanged.
                if ( index[vertex] == NO_ID )
                {
                    return;
                }
                const auto* projection = this->projection( vertex );
                auto* values = x.data() + std::size_t { vertex } * k;
                // Each vertex's k slots are contiguous, so vertices are projected in parallel
                // without overlap; projected holds the result because x_v is still read while Π_v
                // x_v is formed.
                double projected[MAX_BLOCK_SIZE];
                for ( index_t j = 0; j < k; j++ )
                {
                    double sum { 0 };
                    for ( index_t i = 0; i < k; i++ )
                    {
                        sum += projection[j * k + i] * values[i];
                    }
                    projected[j] = sum;
                }
                std::copy( projected, projected + k, values );
            } );
    }

    void multiply_copies( const SparseRows& matrix, index_t block_size,
        std::span< const double > x, std::span< double > y )
    {
        parallel_for( matrix.nb_rows,
            [&]( index_t row )
            {
                // Every row's sums start at zero and overwrite y, so y needs no clearing; y must
                // not share storage with x, since other rows still read x while this one is
                // written.
                double sums[MAX_BLOCK_SIZE] {};
                for ( auto p = matrix.row_starts[row];
                      p < matrix.row_starts[row + 1]; p++ )
                {
                    const auto* values = x.data()
                        + std::size_t { matrix.columns[p] } * block_size;
                    for ( index_t j = 0; j < block_size; j++ )
                    {
                        sums[j] += matrix.values[p] * values[j];
                    }
                }
                auto* out = y.data() + std::size_t { row } * block_size;
                for ( index_t j = 0; j < block_size; j++ )
                {
                    out[j] = sums[j];
                }
            } );
    }
} // namespace quarn::detail
