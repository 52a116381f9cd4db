#pragma once

#include <memory>
#include <string_view>

#include <quarn/numerics/scalar_function/computation_grid.hpp>
#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>

namespace quarn
{
    // Computes an implicit scalar function on the value nodes of a regular
    // computation grid: the smoothest function (least curvature) that
    // interpolates the value points in the least-squares sense. The grid and
    // the data must outlive the solver, and the grid's numbering must be
    // final before the solver is built.
    template < index_t dimension >
    class FDMCurvatureMinimization
    {
    public:
        // Throws CorvaneException without value points, or when data and
        // computation nodes give fewer equations than there are value nodes.
        FDMCurvatureMinimization( ComputationGrid< dimension >& grid,
            const DataConstraintsManager< dimension >& constraints );
        FDMCurvatureMinimization( FDMCurvatureMinimization&& other ) noexcept;
        ~FDMCurvatureMinimization();

        // Starting values for the solver from an existing grid attribute.
        void use_scalar_function_preconditioning(
            std::string_view attribute_name );

        // Also solves for the gradient and tangential data of the
        // constraints (off by default): D rows per gradient datum and one per
        // tangent, weighted as internal::FDMCurvatureMinimizationImpl
        // describes. One value point then suffices to fix the function's
        // level.
        void set_orientation_data_used( bool used );
        // Scales the weight of the curvature equations; the default 1 keeps
        // the weight chosen from the equation and point counts. Factors
        // below 1 follow sparse data more closely (see the smoothing-factor
        // benchmark for measured errors). Throws CorvaneException unless the
        // factor is positive and finite.
        void set_smoothing_factor( double factor );
        // Writes the result into the grid attribute `attribute_name`, which
        // becomes the grid's node-value attribute.
        void compute_scalar_function( std::string_view attribute_name );

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
