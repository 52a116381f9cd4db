#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "matrices/sparse_rows.hpp"

namespace quarn::detail
{
    class CoefficientStore;

    // The normal matrix SᵀS + CᵀC of second-difference rows S given by their
    // pattern on a lattice (internal::GridStencilRows) and of coefficient
    // rows C, over the variables, applied without storing S's entries: a
    // fixed stencil where every row around a node exists, the rows rebuilt
    // from the direction masks elsewhere, CᵀC as a sparse correction on the
    // few variables that data rows touch. Only the active variables (free,
    // in some row) take part: the others' rows and columns are zero.
    class StencilNormalMatrix
    {
    public:
        // Marks, in a variable's mask, that every stencil row around it
        // exists and every variable of its stencil is active: the fixed
        // stencil holds.
        static constexpr std::uint16_t INTERIOR_BIT = 1u << 15;

        // Entries a row can have from the stencil: the node, and one or two
        // steps along each direction, both ways.
        static constexpr std::size_t MAX_SLOTS
            = 1 + 4 * internal::GridStencilRows::MAX_DIRECTIONS;

        // Nothing when the positions are not distinct or the rows leave
        // them. Indexes the positions' bounding box (4 bytes a node) unless
        // the variables fill it in lattice order. The positions must outlive
        // the matrix.
        [[nodiscard]] static std::optional< StencilNormalMatrix > create(
            index_t dimension, std::span< const index_t > positions,
            internal::GridStencilRows rows );

        // Calls add( row, variable, coefficient ) for each coefficient of
        // the stencil rows, row after row from first_row; returns the next
        // free row.
        template < typename Add >
        index_t for_each_stencil_coefficient( index_t first_row, Add&& add ) const
        {
            auto row = first_row;
            for ( index_t v = 0; v < nb_rows(); v++ )
            {
                for ( std::size_t d = 0; d < directions_.size(); d++ )
                {
                    if ( !has_row( v, d ) )
                    {
                        continue;
                    }
                    const auto weight = weights_[d];
                    add( row, variable_at( v, d, -1 ), weight );
                    add( row, v, -2. * weight );
                    add( row, variable_at( v, d, 1 ), weight );
                    row++;
                }
            }
            return row;
        }

        // Marks the active variables: free, and in a stencil row or with a
        // non-zero coefficient in a row of `coefficients` below
        // rhs.size(). Gathers CᵀC, and the right-hand side
        // Cᵀb - (SᵀS + CᵀC) x_locked over the active variables (zero
        // elsewhere). Returns the number of active variables.
        index_t set_system( const CoefficientStore& coefficients,
            std::span< const double > rhs, std::span< const double > values,
            std::span< const std::uint8_t > locked,
            std::vector< double >& normal_rhs );

        [[nodiscard]] index_t nb_rows() const
        {
            return static_cast< index_t >( active_.size() );
        }

        [[nodiscard]] bool is_active( index_t variable ) const
        {
            return active_[variable] != 0;
        }

        // Whether an active row is the fixed stencil, whole, before any
        // correction.
        [[nodiscard]] bool is_interior( index_t variable ) const
        {
            return ( masks_[variable] & INTERIOR_BIT ) != 0;
        }

        // The rows with a correction, increasing.
        [[nodiscard]] std::span< const index_t > corrected_rows() const
        {
            return corrected_;
        }

        // Largest lattice step along an axis between a row and any of its
        // columns, from the stencils' slots and the corrections; nothing
        // until the border rows are classified.
        [[nodiscard]] std::optional< std::int32_t > lattice_reach() const;

        // Upper entries a stored matrix would hold, for the log.
        [[nodiscard]] std::size_t nb_entries() const;

        // result = M x over the active variables (zero elsewhere), in
        // parallel with each row summed in a fixed order. x is read at the
        // active variables only.
        void multiply(
            std::span< const double > x, std::span< double > result ) const;

        [[nodiscard]] std::vector< double > diagonal() const;

        // Sum of the absolute values of each whole row.
        [[nodiscard]] std::vector< double > absolute_row_sums() const;

        // visit( column, value ) for the entries of a row on and after the
        // diagonal (by variable index); a column may come twice, once from
        // each part, to be added up.
        template < typename Visitor >
        void for_each_in_row( index_t row, Visitor&& visit ) const
        {
            for_each_in_whole_row( row,
                [&]( index_t column, double value )
                {
                    if ( column >= row )
                    {
                        visit( column, value );
                    }
                } );
        }

        // visit( column, value ) for the whole row, a column possibly twice.
        template < typename Visitor >
        void for_each_in_whole_row( index_t row, Visitor&& visit ) const
        {
            if ( !is_active( row ) )
            {
                return;
            }
            std::array< double, MAX_SLOTS > entries;
            std::array< index_t, MAX_SLOTS > columns;
            const auto nb_entries = stencil_row( row, entries, columns );
            for ( std::size_t slot = 0; slot < nb_entries; slot++ )
            {
                visit( columns[slot], entries[slot] );
            }
            for_each_correction( row, visit );
        }

        // The whole matrix by rows, for coarsening that needs it stored.
        [[nodiscard]] SparseRows full() const;

    private:
        StencilNormalMatrix() = default;

        [[nodiscard]] bool has_row( index_t variable, std::size_t d ) const
        {
            return ( masks_[variable] >> d & 1u ) != 0;
        }

        // The variable `steps` times direction d from a variable, or NO_ID
        // outside the lattice.
        [[nodiscard]] index_t variable_at(
            index_t variable, std::size_t d, int steps ) const;

        [[nodiscard]] index_t variable_at_offset(
            index_t variable, std::size_t slot ) const
        {
            return variable_moved( variable, slot_offsets_[slot], 1 );
        }

        // The variable at steps times the offset from a variable, or NO_ID.
        [[nodiscard]] index_t variable_moved( index_t variable,
            const std::array< int, 3 >& offset, int steps ) const;

        // The variable at each slot's offset from a row, or NO_ID outside
        // the lattice.
        void slot_variables(
            index_t row, std::array< index_t, MAX_SLOTS >& variables ) const;

        // Active entries of the stencil part of an active row: values and
        // columns, as many as returned, each slot once.
        std::size_t stencil_row( index_t row,
            std::array< double, MAX_SLOTS >& entries,
            std::array< index_t, MAX_SLOTS >& columns ) const;

        // The stencil part of a row that is not interior, computed from
        // the direction masks: also each entry's slot.
        std::size_t border_row( index_t row,
            std::array< double, MAX_SLOTS >& entries,
            std::array< index_t, MAX_SLOTS >& columns,
            std::array< std::uint8_t, MAX_SLOTS >& slots ) const;

        // Groups the active rows that are not interior by their stencil
        // (slots and values): a few hundred patterns along borders and
        // inactive cells, applied from the lattice offsets like the
        // interior one. Only for variables in lattice order.
        void classify_border_rows();

        // (S x)_row, reading x wherever the variables are (all_columns) or
        // at the active ones only.
        template < bool all_columns >
        [[nodiscard]] double stencil_product(
            index_t row, std::span< const double > x ) const;

        // (S x) over a run of consecutive interior rows, in lattice order.
        void interior_products( index_t begin, index_t end,
            std::span< const double > x, std::span< double > result ) const;

        template < typename Visitor >
        void for_each_correction( index_t row, Visitor&& visit ) const
        {
            const auto found = std::lower_bound(
                corrected_.begin(), corrected_.end(), row );
            if ( found == corrected_.end() || *found != row )
            {
                return;
            }
            const auto k = static_cast< std::size_t >(
                found - corrected_.begin() );
            for ( auto p = correction_.row_starts[k];
                  p < correction_.row_starts[k + 1]; p++ )
            {
                visit( correction_.columns[p], correction_.values[p] );
            }
        }

        void mark_interior_rows();

        index_t dimension_ { 0 };
        std::span< const index_t > positions_;
        std::array< std::int64_t, 3 > lowest_ {};
        std::array< std::int64_t, 3 > extent_ {};
        std::array< std::int64_t, 3 > strides_ {};
        // Lattice index to variable, only when the variables are not the
        // whole box in lattice order.
        std::vector< index_t > variable_of_linear_;
        std::vector< std::array< int, 3 > > directions_;
        std::vector< double > weights_;
        std::vector< std::uint16_t > masks_;
        std::vector< std::uint8_t > active_;
        // Per direction, the slot of -2, -1, 0, 1 and 2 steps.
        std::vector< std::array< std::uint8_t, 5 > > slot_of_step_;
        std::vector< std::array< int, 3 > > slot_offsets_;
        std::vector< std::int64_t > slot_linear_offsets_;
        // The stencil of a row whose rows all exist around it.
        std::vector< double > interior_stencil_;
        // The active rows that are not interior (increasing) and the class
        // of each, when classified_; each class's entries by slot.
        bool classified_ { false };
        std::vector< index_t > border_rows_;
        std::vector< index_t > border_classes_;
        std::vector< std::size_t > class_starts_;
        std::vector< std::uint8_t > class_slots_;
        std::vector< double > class_values_;
        // CᵀC by rows, over the variables it touches (increasing).
        std::vector< index_t > corrected_;
        SparseRows correction_;
    };
} // namespace quarn::detail
