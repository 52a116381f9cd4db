#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>

#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

#include "regular_curvature_row.hpp"
#include "smoothing_factor_choice.hpp"

namespace quarn
{
    // The regular grid has no ghost nodes: only curvature equations differ
    // from the core.
    template < index_t dimension >
    class FDMCurvatureMinimization< dimension >::Impl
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

    template < index_t dimension >
    FDMCurvatureMinimization< dimension >::FDMCurvatureMinimization(
        ComputationGrid< dimension >& grid,
        const DataConstraintsManager< dimension >& constraints )
        : impl_ { std::make_unique< Impl >( grid, constraints ) }
    {
    }

    template < index_t dimension >
    FDMCurvatureMinimization< dimension >::FDMCurvatureMinimization(
        FDMCurvatureMinimization&& other ) noexcept = default;

    template < index_t dimension >
    FDMCurvatureMinimization< dimension >::~FDMCurvatureMinimization()
        = default;

    template < index_t dimension >
    void
    FDMCurvatureMinimization< dimension >::use_scalar_function_preconditioning(
        std::string_view attribute_name )
    {
        impl_->use_scalar_function_preconditioning( attribute_name );
    }

    template < index_t dimension >
    void FDMCurvatureMinimization< dimension >::compute_scalar_function(
        std::string_view attribute_name )
    {
        if ( automatic_smoothing_ )
        {
            impl_->set_smoothing_factor( detail::choose_smoothing_factor(
                impl_->grid(), impl_->data_constraints(),
                { impl_->curvature_weighting(), impl_->orientation_data_used(),
                    impl_->gradient_magnitude_used() } ) );
        }
        impl_->compute_scalar_function( attribute_name );
    }

    template < index_t dimension >
    void FDMCurvatureMinimization< dimension >::set_orientation_data_used(
        bool used )
    {
        impl_->set_orientation_data_used( used );
    }

    template < index_t dimension >
    void FDMCurvatureMinimization< dimension >::set_smoothing_factor(
        double factor )
    {
        impl_->set_smoothing_factor( factor );
        automatic_smoothing_ = false;
    }

    template < index_t dimension >
    void FDMCurvatureMinimization< dimension >::set_smoothing_factor(
        SmoothingChoice /*choice*/ )
    {
        automatic_smoothing_ = true;
    }

    template < index_t dimension >
    double FDMCurvatureMinimization< dimension >::smoothing_factor() const
    {
        return impl_->smoothing_factor();
    }

    template < index_t dimension >
    void FDMCurvatureMinimization< dimension >::set_curvature_weighting(
        CurvatureWeighting weighting )
    {
        impl_->set_curvature_weighting( weighting );
    }

    template < index_t dimension >
    void FDMCurvatureMinimization< dimension >::set_gradient_magnitude_used(
        bool used )
    {
        impl_->set_gradient_magnitude_used( used );
    }

    template class FDMCurvatureMinimization< 2 >;
    template class FDMCurvatureMinimization< 3 >;
} // namespace quarn
