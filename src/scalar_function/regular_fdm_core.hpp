#pragma once

#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

#include "regular_curvature_row.hpp"

namespace quarn::detail
{
    // The core on a regular grid: no ghost nodes, and every curvature row is
    // the plain second difference, which the solver takes as a stencil.
    template < index_t dimension >
    class RegularFDMCore
        : public internal::FDMCurvatureMinimizationImpl< dimension >
    {
        using Base = internal::FDMCurvatureMinimizationImpl< dimension >;

    public:
        using Base::Base;

        index_t add_ghost_nodes_contribution( index_t row ) override
        {
            return row;
        }

        void add_surrounding_nodes_contribution( index_t row,
            const typename Base::VertexIndices& vertex,
            local_index_t direction ) override
        {
            internal::add_regular_curvature_row< dimension >(
                *this, row, vertex, direction );
        }

        [[nodiscard]] index_t nb_ghost_node_equations() const override
        {
            return 0;
        }

        [[nodiscard]] bool curvature_rows_are_regular() const override
        {
            return true;
        }
    };
} // namespace quarn::detail
