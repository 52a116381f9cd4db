/*
 * Adapts the shared curvature-minimisation core to a cut grid. Each overridden hook builds a
 * CutGridFDMRows over this solver and the cut grid and asks it for one kind of row. Each row
 * request receives a callback that adds coefficients to the base's matrix. A fresh Rows is made
 * per call, so none of its state carries over from one hook to the next.
 */
#pragma once

#include <span>

#include <quarn/numerics/scalar_function/cut_grid.hpp>
#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

#include "cut_grid_fdm_rows.hpp"

namespace quarn::detail
{
    // The cut-grid solver: the shared curvature-minimisation core writing
    // the cut-grid rows. Tests derive from it to read the assembled system.
    template < index_t dimension >
    class CutGridFDMCurvatureMinimizationImpl
        : public internal::FDMCurvatureMinimizationImpl< dimension >
    {
        using Base = internal::FDMCurvatureMinimizationImpl< dimension >;
        using Rows = CutGridFDMRows< dimension >;

    public:
        CutGridFDMCurvatureMinimizationImpl( CutGrid< dimension >& grid,
            const DataConstraintsManager< dimension >& constraints )
            : Base( grid, constraints )
            , cut_grid_( grid )
        {
        }

        bool add_data_matrix_contribution( index_t data_point,
            std::span< const typename Base::CellIndices > cells,
            index_t row ) override
        {
            // Passes back data_row's result unchanged.
            return rows().data_row( data_point, cells, row, add() );
        }

        bool add_enlarged_data_matrix_contribution(
            index_t data_point, index_t row ) override
        {
            return rows().enlarged_data_row( data_point, row, add() );
        }

        index_t add_ghost_nodes_contribution( index_t row ) override
        {
            // Writing starts at the given row, and whatever ghost_rows returns goes back to the
            // core.
            return rows().ghost_rows( row, add() );
        }

        void add_surrounding_nodes_contribution( index_t row,
            const typename Base::VertexIndices& vertex,
            local_index_t direction ) override
        {
            rows().curvature_row( row, vertex, direction, add() );
        }

        [[nodiscard]] index_t nb_ghost_node_equations() const override
        {
            return rows().nb_ghost_rows();
        }

        [[nodiscard]] typename Base::CellCornerNodesList data_cell_corner_nodes(
            const Point< dimension >& position,
            std::span< const typename Base::CellIndices > cells ) const override
        {
            return rows().cell_corner_nodes( position, cells );
        }

        // Not an override; it reaches the same Rows lookup the hooks use.
        [[nodiscard]] index_t surrounding_value_node_id(
            const typename Base::VertexIndices& vertex,
            const typename CutGrid< dimension >::Direction& direction,
            local_index_t distance ) const
        {
            return rows().surrounding_value_node_id(
                vertex, direction, distance );
        }

    protected:
        // Built from *this and cut_grid_ on each call, so Rows sees the current grid and base
        // state.
        [[nodiscard]] Rows rows() const
        {
            return Rows { *this, cut_grid_ };
        }

    private:
        // The lambda captures this, so the callback must not outlive the solver. Each call
        // forwards one (row, column, value) entry to add_matrix_coefficient.
        [[nodiscard]] auto add()
        {
            return [this]( index_t row, index_t column, double value )
            { this->add_matrix_coefficient( row, column, value ); };
        }

        // The same grid the base was constructed with, kept with its CutGrid type for Rows.
        CutGrid< dimension >& cut_grid_;
    };
} // namespace quarn::detail
