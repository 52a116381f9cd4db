/*
 * CutGridFDMCurvatureMinimization is a thin handle: each public member forwards its arguments
 * unchanged to Impl. Impl adds nothing to detail::CutGridFDMCurvatureMinimizationImpl except its
 * constructors. The solver keeps a reference to the CutGrid it is given, so the grid must outlive
 * it. Only 2 and 3 dimensions are instantiated.
 */
#include <quarn/numerics/scalar_function/cut_grid_fdm_curvature_minimization.hpp>

#include "cut_grid_fdm_curvature_minimization_impl.hpp"

namespace quarn
{
    template < index_t dimension >
    class CutGridFDMCurvatureMinimization< dimension >::Impl
        : public detail::CutGridFDMCurvatureMinimizationImpl< dimension >
    {
    public:
        using detail::CutGridFDMCurvatureMinimizationImpl<
            dimension >::CutGridFDMCurvatureMinimizationImpl;
    };

    // The grid is bound by reference inside Impl, not copied.
    template < index_t dimension >
    CutGridFDMCurvatureMinimization< dimension >::
        CutGridFDMCurvatureMinimization( CutGrid< dimension >& grid,
            const DataConstraintsManager< dimension >& constraints )
        : impl_ { std::make_unique< Impl >( grid, constraints ) }
    {
    }

    // Leaves the source with a null impl_, so only destruction should follow on it.
    template < index_t dimension >
    CutGridFDMCurvatureMinimization< dimension >::
        CutGridFDMCurvatureMinimization(
            CutGridFDMCurvatureMinimization&& other ) noexcept = default;

    // Defaulted here, where Impl is complete, as std::unique_ptr requires.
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

    template < index_t dimension >
    void
    CutGridFDMCurvatureMinimization< dimension >::set_orientation_data_used(
        bool used )
    {
        impl_->set_orientation_data_used( used );
    }

    template < index_t dimension >
    void CutGridFDMCurvatureMinimization< dimension >::set_smoothing_factor(
        double factor )
    {
        impl_->set_smoothing_factor( factor );
    }

    template class CutGridFDMCurvatureMinimization< 2 >;
    template class CutGridFDMCurvatureMinimization< 3 >;
} // namespace quarn
