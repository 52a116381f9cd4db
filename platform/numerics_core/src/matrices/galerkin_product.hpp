#pragma once

#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"

namespace quarn::detail
{
    // Sparse accumulator of one row over the columns of a level.
    struct RowAccumulator
    {
        explicit RowAccumulator( index_t nb_columns )
            : position( nb_columns, NO_ID )
        {
        }

        void add( index_t column, double value )
        {
            if ( position[column] == NO_ID )
            {
                position[column] = static_cast< index_t >( columns.size() );
                columns.push_back( column );
                values.push_back( value );
                return;
            }
            values[position[column]] += value;
        }

        void clear()
        {
            for ( const auto column : columns )
            {
                position[column] = NO_ID;
            }
            columns.clear();
            values.clear();
        }

        std::vector< index_t > position;
        std::vector< index_t > columns;
        std::vector< double > values;
    };

    // Rᵀ A P one coarse row at a time: the row of R A is formed in a
    // per-thread accumulator and multiplied by P at once, so that neither
    // A P nor R A, far larger than the coarse matrix, is ever stored.
    // middle_row( row, add ) calls add( column, value ) for the entries of
    // a row of A.
    template < typename MiddleRow >
    [[nodiscard]] SparseRows galerkin_product( const SparseRows& restriction,
        index_t nb_middle_columns, const MiddleRow& middle_row,
        const SparseRows& prolongation )
    {
        struct Accumulators
        {
            RowAccumulator fine;
            RowAccumulator coarse;
        };
        tbb::enumerable_thread_specific< Accumulators > accumulators { [&]
            {
                return Accumulators { RowAccumulator { nb_middle_columns },
                    RowAccumulator { prolongation.nb_columns } };
            } };
        return build_sparse_rows( restriction.nb_rows, prolongation.nb_columns,
            [&]( index_t row, RowEmitter emit )
            {
                auto& [fine, coarse] = accumulators.local();
                for ( auto p = restriction.row_starts[row];
                      p < restriction.row_starts[row + 1]; p++ )
                {
                    const auto value = restriction.values[p];
                    middle_row( restriction.columns[p],
                        [&]( index_t column, double entry )
                        { fine.add( column, value * entry ); } );
                }
                for ( std::size_t k = 0; k < fine.columns.size(); k++ )
                {
                    const auto middle = fine.columns[k];
                    const auto value = fine.values[k];
                    for ( auto q = prolongation.row_starts[middle];
                          q < prolongation.row_starts[middle + 1]; q++ )
                    {
                        coarse.add( prolongation.columns[q],
                            value * prolongation.values[q] );
                    }
                }
                for ( std::size_t k = 0; k < coarse.columns.size(); k++ )
                {
                    emit( coarse.columns[k], coarse.values[k] );
                }
                fine.clear();
                coarse.clear();
            } );
    }

    [[nodiscard]] inline SparseRows galerkin_product(
        const SparseRows& restriction, const SparseRows& matrix,
        const SparseRows& prolongation )
    {
        return galerkin_product(
            restriction, matrix.nb_columns,
            [&]( index_t row, const auto& add )
            {
                for ( auto q = matrix.row_starts[row];
                      q < matrix.row_starts[row + 1]; q++ )
                {
                    add( matrix.columns[q], matrix.values[q] );
                }
            },
            prolongation );
    }
} // namespace quarn::detail
