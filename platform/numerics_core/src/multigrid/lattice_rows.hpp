#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"

namespace quarn::detail
{
    // A symmetric operator on unknowns in lattice order (unknown = linear
    // index in their box) whose rows away from borders and data are one
    // stencil: those rows share its offsets and values, the others are
    // stored whole. Values in single precision, products summed in double,
    // each row gathered in a fixed order. On a coarse grid level this holds
    // a few bytes a node where stored rows held over a hundred entries.
    class LatticeRows
    {
    public:
        LatticeRows() = default;

        // plain[row] != 0 for the rows given by the stencil (offsets from
        // the row, values); the other rows by their whole entries, in row
        // order (row_starts over all rows, zero length for stencil rows).
        LatticeRows( std::vector< std::uint8_t > plain,
            std::vector< std::int64_t > stencil_offsets,
            std::vector< float > stencil_values,
            std::vector< int > row_starts, std::vector< int > columns,
            std::vector< float > values );

        [[nodiscard]] index_t nb_rows() const
        {
            return static_cast< index_t >( plain_.size() );
        }

        [[nodiscard]] bool is_plain( index_t row ) const
        {
            return plain_[row] != 0;
        }

        // Entries held: the stencil's and the stored rows'.
        [[nodiscard]] std::size_t nb_entries() const
        {
            return stencil_values_.size() + values_.size();
        }

        // visit( column, value ) over a whole row, each column once.
        template < typename Visitor >
        void for_each_in_whole_row( index_t row, Visitor&& visit ) const
        {
            if ( is_plain( row ) )
            {
                for ( std::size_t k = 0; k < stencil_offsets_.size(); k++ )
                {
                    visit( static_cast< index_t >( row + stencil_offsets_[k] ),
                        static_cast< double >( stencil_values_[k] ) );
                }
                return;
            }
            for ( auto p = row_starts_[row]; p < row_starts_[row + 1]; p++ )
            {
                visit( static_cast< index_t >( columns_[p] ),
                    static_cast< double >( values_[p] ) );
            }
        }

        // result = M x
        void multiply(
            std::span< const double > x, std::span< double > result ) const;

        [[nodiscard]] std::vector< double > diagonal() const;

        [[nodiscard]] std::vector< double > absolute_row_sums() const;

        [[nodiscard]] SparseRows full() const;

    private:
        std::vector< std::uint8_t > plain_;
        std::vector< std::int64_t > stencil_offsets_;
        std::vector< float > stencil_values_;
        std::vector< int > row_starts_;
        std::vector< int > columns_;
        std::vector< float > values_;
    };
} // namespace quarn::detail
