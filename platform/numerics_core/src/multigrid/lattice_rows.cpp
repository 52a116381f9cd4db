/*
 * Implements the LatticeRows operations over its two row kinds: diagonal, absolute_row_sums and
 * full walk each row through for_each_in_whole_row, which reads stencil rows from the shared
 * offsets and values and the other rows from the stored arrays. multiply instead hands each
 * maximal run of stencil rows to stencil_blocks and sums what it leaves row by row. Rows are
 * independent, so each method splits them over threads.
 */
#include "multigrid/lattice_rows.hpp"

#include <cmath>

#include <corvane/basic/parallel_for.hpp>

#include "stencil/stencil_blocks.hpp"

namespace quarn::detail
{
    // Moves every array in. The accessors rely on row_starts holding plain.size() + 1 entries, and
    // on row + offset lying in [0, nb_rows()) for each stencil row and offset.
    LatticeRows::LatticeRows( std::vector< std::uint8_t > plain,
        std::vector< std::int64_t > stencil_offsets,
        std::vector< float > stencil_values, std::vector< int > row_starts,
        std::vector< int > columns, std::vector< float > values )
        : plain_( std::move( plain ) ),
          stencil_offsets_( std::move( stencil_offsets ) ),
          stencil_values_( std::move( stencil_values ) ),
          row_starts_( std::move( row_starts ) ),
          columns_( std::move( columns ) ),
          values_( std::move( values ) )
    {
    }

    void LatticeRows::multiply(
        std::span< const double > x, std::span< double > result ) const
    {
        // Sums one row in double, in that row's fixed visiting order, so a row's result does not
        // depend on how the rows are split among threads.
        const auto row_product = [&]( index_t row )
        {
            double sum { 0 };
            for_each_in_whole_row( row, [&]( index_t column, double value )
                { sum += value * x[column]; } );
            result[row] = sum;
        };
        // Each chunk covers [begin, end); a run of stencil rows is cut at the chunk's end, so no
        // run is shared by two threads.
        parallel_for_chunks( nb_rows(),
            [&]( index_t begin, index_t end )
            {
                for ( auto row = begin; row < end; )
                {
                    if ( !is_plain( row ) )
                    {
                        row_product( row++ );
                        continue;
                    }
                    // Extends the run over consecutive stencil rows: with rows 5 to 9 plain and
                    // row 10 stored, the run is [5, 10).
                    auto run_end = row + 1;
                    while ( run_end < end && is_plain( run_end ) )
                    {
                        run_end++;
                    }
                    // Runs of stencil rows by blocks, in the same order.
                    for ( auto left = stencil_blocks( row, run_end, x.data(),
                              result.data(), stencil_values_.data(),
                              stencil_offsets_.data(), stencil_values_.size() );
                          left < run_end; left++ )
                    {
                        // stencil_blocks returns the first row of the run it did not compute; the
                        // rows from there to run_end are summed through the general path.
                        row_product( left );
                    }
                    row = run_end;
                }
            } );
    }

    std::vector< double > LatticeRows::diagonal() const
    {
        std::vector< double > diagonal( nb_rows(), 0. );
        parallel_for( nb_rows(),
            [&]( index_t row )
            {
                for_each_in_whole_row( row, [&]( index_t column, double value )
                    {
                        // A stored row names each column once, so at most one entry is added; a
                        // stencil row matches only where an offset is zero.
                        if ( column == row )
                        {
                            diagonal[row] += value;
                        }
                    } );
            } );
        return diagonal;
    }

    std::vector< double > LatticeRows::absolute_row_sums() const
    {
        std::vector< double > sums( nb_rows(), 0. );
        parallel_for( nb_rows(),
            [&]( index_t row )
            {
                for_each_in_whole_row( row, [&]( index_t, double value )
                    { sums[row] += std::abs( value ); } );
            } );
        return sums;
    }

    // Expands the stencil rows into explicit entries, giving every row as SparseRows for the
    // explicit Galerkin products and the dense coarsest solve.
    SparseRows LatticeRows::full() const
    {
        return build_sparse_rows( nb_rows(), nb_rows(),
            [&]( index_t row, RowEmitter emit )
            { for_each_in_whole_row( row, emit ); } );
    }
} // namespace quarn::detail
