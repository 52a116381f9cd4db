#include <quarn/numerics/scalar_function/cut_grid_fdm_curvature_minimization.hpp>

#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

#include "cut_grid_fdm_rows.hpp"

namespace quarn
{
    template < index_t dimension >
    class CutGridFDMCurvatureMinimization< dimension >::Impl
        : public internal::FDMCurvatureMinimizationImpl< dimension >
    {
        using Base = internal::FDMCurvatureMinimizationImpl< dimension >;
        using Rows = detail::CutGridFDMRows< dimension >;

    public:
        Impl( CutGrid< dimension >& grid,
            const DataConstraintsManager< dimension >& constraints )
            : Base( grid, constraints )
            , cut_grid_( grid )
        {
        }

        bool add_data_matrix_contribution( index_t data_point,
            std::span< const typename Base::CellIndices > cells,
            index_t row ) override
        {
            return rows().data_row( data_point, cells, row, add() );
        }

        bool add_enlarged_data_matrix_contribution(
            index_t data_point, index_t row ) override
        {
            return rows().enlarged_data_row( data_point, row, add() );
        }

        index_t add_ghost_nodes_contribution( index_t row ) override
        {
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

        [[nodiscard]] index_t surrounding_value_node_id(
            const typename Base::VertexIndices& vertex,
            const typename CutGrid< dimension >::Direction& direction,
            local_index_t distance ) const
        {
            return rows().surrounding_value_node_id(
                vertex, direction, distance );
        }

    private:
        [[nodiscard]] Rows rows() const
        {
            return Rows { *this, cut_grid_ };
        }

        [[nodiscard]] auto add()
        {
            return [this]( index_t row, index_t column, double value )
            { this->add_matrix_coefficient( row, column, value ); };
        }

        CutGrid< dimension >& cut_grid_;
    };

    template < index_t dimension >
    CutGridFDMCurvatureMinimization< dimension >::
        CutGridFDMCurvatureMinimization( CutGrid< dimension >& grid,
            const DataConstraintsManager< dimension >& constraints )
        : impl_ { std::make_unique< Impl >( grid, constraints ) }
    {
    }

    template < index_t dimension >
    CutGridFDMCurvatureMinimization< dimension >::
        CutGridFDMCurvatureMinimization(
            CutGridFDMCurvatureMinimization&& other ) noexcept = default;

    template < index_t dimension >
    CutGridFDMCurvatureMinimization<
        dimension >::~CutGridFDMCurvatureMinimization()
        = default;

    template < index_t dimension >
    void CutGridFDMCurvatureMinimization< dimension >::
        use_scalar_function_preconditioning( std::string_view attribute_name )
    {
        impl_->use_scalar_function_preconditioning( attribute_name );
    }

    template < index_t dimension >
    void
    CutGridFDMCurvatureMinimization< dimension >::add_boundary_value_condition(
        double value )
    {
        impl_->add_boundary_value_condition( value );
    }

    template < index_t dimension >
    void CutGridFDMCurvatureMinimization< dimension >::compute_scalar_function(
        std::string_view attribute_name )
    {
        impl_->compute_scalar_function( attribute_name );
    }

    template class CutGridFDMCurvatureMinimization< 2 >;
    template class CutGridFDMCurvatureMinimization< 3 >;
} // namespace quarn
