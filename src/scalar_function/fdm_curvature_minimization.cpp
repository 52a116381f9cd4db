/*
 * Public front end of the curvature-minimizing finite-difference solver on a regular computation
 * grid: every call forwards to a RegularFDMCore held behind an Impl pointer. The one piece of
 * state kept here is automatic_smoothing_, which decides whether compute_scalar_function first
 * picks the smoothing factor from the grid, the data and the current settings. Setting an explicit
 * factor turns the automatic choice off, and asking for a SmoothingChoice turns it back on; the
 * factor is then chosen only at compute time.
 */
#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>

#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

#include "regular_fdm_core.hpp"
#include "smoothing_factor_choice.hpp"

namespace quarn
{
    template < index_t dimension >
    class FDMCurvatureMinimization< dimension >::Impl
        : public detail::RegularFDMCore< dimension >
    {
    public:
        using detail::RegularFDMCore< dimension >::RegularFDMCore;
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
            // The choice reads the weighting, orientation and gradient-magnitude settings as they
            // stand now, so those setters must be called before compute_scalar_function to take
            // part in it.
            const auto choice = detail::choose_smoothing_factor(
                impl_->grid(), impl_->data_constraints(),
                { impl_->curvature_weighting(), impl_->orientation_data_used(),
                    impl_->gradient_magnitude_used() } );
            impl_->set_smoothing_factor( choice.factor );
            // An empty start list leaves the solver's current starting values, such as those set
            // by preconditioning, in place.
            if ( !choice.start.empty() )
            {
                impl_->set_starting_values( choice.start );
            }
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
        // Cleared only after the impl has accepted the factor, so an exception from it leaves the
        // automatic mode as it was.
        automatic_smoothing_ = false;
    }

    template < index_t dimension >
    void FDMCurvatureMinimization< dimension >::set_smoothing_factor(
        SmoothingChoice /*choice*/ )
    {
        // The choice value is ignored; smoothing_factor() keeps returning the previous factor
        // until the next compute picks a new one.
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

    // Explicit instantiations for 2D and 3D grids.
    template class FDMCurvatureMinimization< 2 >;
    template class FDMCurvatureMinimization< 3 >;
} // namespace quarn
