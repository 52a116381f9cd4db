/*
 * Stores a symmetric matrix as, for each row, its entries on and after the diagonal, with values
 * in double, float, or both. size_blocks, run by every constructor, splits the rows into NB_BLOCKS
 * fixed blocks and sizes each block's buffer to the columns its rows reach. Products and absolute
 * row sums work in two passes. Each row gathers its own entries and scatters the off-diagonal ones
 * into its block's buffer, then every row adds up the buffers covering it, in block order.
 * Galerkin products use the stored half directly, and symmetrised turns a product of that half
 * into the same storage.
 */
#include "matrices/symmetric_rows.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <corvane/basic/parallel_for.hpp>

#include "assembly/normal_equations.hpp"
#include "matrices/block_transpose.hpp"
#include "matrices/galerkin_product.hpp"

namespace
{
    using quarn::index_t;

    constexpr index_t NB_BLOCKS = 8;
} // namespace

namespace quarn::detail
{
    // The normal's lower half by columns serves directly as this upper half by rows; the arrays
    // are moved out rather than copied.
    SymmetricRows::SymmetricRows( NormalEquations& normal )
        : row_starts_ { std::move( normal.column_starts ) }
        , columns_ { std::move( normal.row_indices ) }
        , values_ { std::move( normal.values ) }
    {
        normal.release_matrix();
        size_blocks();
    }

    SymmetricRows::SymmetricRows( std::vector< int > row_starts,
        std::vector< int > columns, std::vector< double > values )
        : row_starts_ { std::move( row_starts ) }
        , columns_ { std::move( columns ) }
        , values_ { std::move( values ) }
    {
        size_blocks();
    }

    SymmetricRows::SymmetricRows( std::vector< int > row_starts,
        std::vector< int > columns, std::vector< float > values )
        : row_starts_ { std::move( row_starts ) }
        , columns_ { std::move( columns ) }
        , rounded_values_ { std::move( values ) }
    {
        size_blocks();
    }

    void SymmetricRows::size_blocks()
    {
        const auto size = nb_rows();
        // A block's sums run from its first row to the last column that its
        // rows reach.
        const auto block_size = ( size + NB_BLOCKS - 1 ) / NB_BLOCKS;
        block_starts_.resize( NB_BLOCKS + 1 );
        block_sums_.resize( NB_BLOCKS );
        for ( index_t block = 0; block <= NB_BLOCKS; block++ )
        {
            block_starts_[block] = std::min( size, block * block_size );
        }
        parallel_for( NB_BLOCKS,
            [&]( index_t block )
            {
                const auto begin = block_starts_[block];
                auto last = begin;
                for ( auto row = begin; row < block_starts_[block + 1]; row++ )
                {
                    for ( auto p = row_starts_[row]; p < row_starts_[row + 1];
                          p++ )
                    {
                        last = std::max(
                            last, static_cast< index_t >( columns_[p] ) );
                    }
                }
                // The buffer spans begin to last inclusive. For example, rows starting at 4 that
                // reach column 9 get 6 slots. An empty block past the end gets none.
                block_sums_[block].assign(
                    begin < size ? last - begin + 1 : 0, 0. );
            } );
    }

    void SymmetricRows::multiply(
        std::span< const double > x, std::span< double > result )
    {
        // Floats are used only when the doubles are gone: after keep_rounded_values_only, or with
        // the float constructor.
        if ( values_.empty() && !rounded_values_.empty() )
        {
            multiply_with< float >( rounded_values_, x, result );
            return;
        }
        multiply_with< double >( values_, x, result );
    }

    void SymmetricRows::keep_rounded_values_only()
    {
        // The doubles are freed only when a rounded copy exists to replace them.
        if ( !rounded_values_.empty() )
        {
            std::vector< double >().swap( values_ );
        }
    }

    void SymmetricRows::round_values()
    {
        // Already float-only, so there is nothing to round from. Otherwise any earlier rounded
        // copy is overwritten from the current doubles.
        if ( values_.empty() && !rounded_values_.empty() )
        {
            return;
        }
        rounded_values_.resize( values_.size() );
        parallel_for( static_cast< index_t >( values_.size() ),
            [&]( index_t p )
            { rounded_values_[p] = static_cast< float >( values_[p] ); } );
    }

    void SymmetricRows::multiply_rounded(
        std::span< const double > x, std::span< double > result )
    {
        // Uses the float copy whether or not doubles exist, so round_values or the float
        // constructor must have filled it.
        multiply_with< float >( rounded_values_, x, result );
    }

    template < typename Value >
    void SymmetricRows::multiply_with( std::span< const Value > values,
        std::span< const double > x, std::span< double > result )
    {
        const auto size = nb_rows();
        parallel_for( NB_BLOCKS,
            [&]( index_t block )
            {
                auto& sums = block_sums_[block];
                // Buffers are cleared on each call, because they are reused between products.
                std::fill( sums.begin(), sums.end(), 0. );
                const auto begin = block_starts_[block];
                for ( auto row = begin; row < block_starts_[block + 1]; row++ )
                {
                    double gathered { 0 };
                    const auto own = x[row];
                    for ( auto p = row_starts_[row]; p < row_starts_[row + 1];
                          p++ )
                    {
                        const auto column
                            = static_cast< index_t >( columns_[p] );
                        const auto value = static_cast< double >( values[p] );
                        gathered += value * x[column];
                        if ( column != row )
                        {
                            // Mirror of the entry into row column; the diagonal is not mirrored.
                            // Requires column >= begin, which the upper-half storage ensures.
                            sums[column - begin] += value * own;
                        }
                    }
                    result[row] = gathered;
                }
            } );
        // Runs after every block has finished writing its gathered rows. Example: for row 5 with
        // blocks starting at 0, 2, 4 and 6, blocks 0 to 2 are checked and the loop stops at block
        // 3.
        parallel_for( size,
            [&]( index_t row )
            {
                double total { 0 };
                for ( index_t block = 0; block < NB_BLOCKS; block++ )
                {
                    const auto begin = block_starts_[block];
                    if ( begin > row )
                    {
                        break;
                    }
                    const auto& sums = block_sums_[block];
                    if ( row - begin < sums.size() )
                    {
                        total += sums[row - begin];
                    }
                }
                result[row] += total;
            } );
    }

    std::vector< double > SymmetricRows::diagonal() const
    {
        const auto size = nb_rows();
        std::vector< double > diagonal( size, 0. );
        parallel_for( size,
            [&]( index_t row )
            {
                for ( auto p = row_starts_[row]; p < row_starts_[row + 1]; p++ )
                {
                    if ( static_cast< index_t >( columns_[p] ) == row )
                    {
                        // Repeated diagonal entries add up; a row with none gets 0.
                        diagonal[row] += value( p );
                    }
                }
            } );
        return diagonal;
    }

    std::vector< double > SymmetricRows::absolute_row_sums() const
    {
        // The blocks of multiply, with buffers of their own: the same sums
        // whatever the scheduling.
        const auto size = nb_rows();
        std::vector< double > sums( size, 0. );
        std::vector< std::vector< double > > mirrored( NB_BLOCKS );
        parallel_for( NB_BLOCKS,
            [&]( index_t block )
            {
                auto& below = mirrored[block];
                below.assign( block_sums_[block].size(), 0. );
                const auto begin = block_starts_[block];
                for ( auto row = begin; row < block_starts_[block + 1]; row++ )
                {
                    double own { 0 };
                    for ( auto p = row_starts_[row]; p < row_starts_[row + 1];
                          p++ )
                    {
                        const auto column
                            = static_cast< index_t >( columns_[p] );
                        const auto value = std::abs( this->value( p ) );
                        own += value;
                        if ( column != row )
                        {
                            // Each off-diagonal magnitude also counts toward the mirrored row, as
                            // it appears in both rows of the full matrix.
                            below[column - begin] += value;
                        }
                    }
                    sums[row] = own;
                }
            } );
        parallel_for( size,
            [&]( index_t row )
            {
                for ( index_t block = 0; block < NB_BLOCKS; block++ )
                {
                    const auto begin = block_starts_[block];
                    if ( begin > row )
                    {
                        break;
                    }
                    if ( row - begin < mirrored[block].size() )
                    {
                        sums[row] += mirrored[block][row - begin];
                    }
                }
            } );
        return sums;
    }

    SparseRows SymmetricRows::upper_galerkin_product(
        const SparseRows& restriction, const SparseRows& prolongation,
        double diagonal_factor ) const
    {
        // The stored half stands in for A, each entry once, with its diagonal scaled by
        // diagonal_factor. With a factor of 0.5, the stored half plus its transpose equals the
        // full matrix. symmetrised of the product then gives Rᵀ A P when R equals P.
        return galerkin_product(
            restriction, nb_rows(),
            [&]( index_t row, const auto& add )
            {
                for ( auto p = row_starts_[row]; p < row_starts_[row + 1]; p++ )
                {
                    const auto column = static_cast< index_t >( columns_[p] );
                    add( column,
                        column == row ? diagonal_factor * value( p )
                                      : value( p ) );
                }
            },
            prolongation );
    }

    SparseRows SymmetricRows::full() const
    {
        if ( values_.empty() && !rounded_values_.empty() )
        {
            // Float-only storage is widened to double, because full_from_half takes doubles.
            const std::vector< double > widened(
                rounded_values_.begin(), rounded_values_.end() );
            return full_from_half( row_starts_, columns_, widened );
        }
        return full_from_half( row_starts_, columns_, values_ );
    }

    // Returns H + Hᵀ in upper-half storage: entries on and after the diagonal stay in their row,
    // the diagonal is doubled, and each entry below the diagonal at (r, c) moves to row c, column
    // r.
    SymmetricRows symmetrised( const SparseRows& half )
    {
        // Only the entries below the diagonal move to another row: they are
        // transposed alone.
        const auto size = half.nb_rows;
        std::vector< index_t > lower_columns;
        std::vector< double > lower_values;
        // Lower entries grouped by their column. Each group lists the original rows in increasing
        // order.
        const auto lower_starts = transpose_by_blocks(
            size, size, NB_BLOCKS,
            [&]( index_t row, const auto& visit )
            {
                for ( auto p = half.row_starts[row];
                      p < half.row_starts[row + 1]; p++ )
                {
                    if ( half.columns[p] < row )
                    {
                        visit( half.columns[p], p );
                    }
                }
            },
            [&]( std::size_t total )
            {
                lower_columns.resize( total );
                lower_values.resize( total );
            },
            [&]( std::size_t slot, index_t row, std::size_t p )
            {
                lower_columns[slot] = row;
                lower_values[slot] = half.values[p];
            } );
        // An entry present both above the diagonal at (r, c) and below at (c, r) is emitted twice
        // for row r, and the two add up.
        auto upper = build_sparse_rows( size, half.nb_columns,
            [&]( index_t row, RowEmitter emit )
            {
                for ( auto p = half.row_starts[row];
                      p < half.row_starts[row + 1]; p++ )
                {
                    if ( half.columns[p] >= row )
                    {
                        // The diagonal comes twice: from the product and
                        // from its transpose.
                        emit( half.columns[p],
                            half.columns[p] == row ? 2 * half.values[p]
                                                   : half.values[p] );
                    }
                }
                for ( auto p = lower_starts[row]; p < lower_starts[row + 1];
                      p++ )
                {
                    emit( lower_columns[p], lower_values[p] );
                }
            } );
        // Narrowed to int, the index type the constructor takes.
        std::vector< int > row_starts(
            upper.row_starts.begin(), upper.row_starts.end() );
        std::vector< int > columns(
            upper.columns.begin(), upper.columns.end() );
        return { std::move( row_starts ), std::move( columns ),
            std::move( upper.values ) };
    }
} // namespace quarn::detail
