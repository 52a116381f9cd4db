#pragma once

#include <memory>
#include <string_view>

#include <quarn/numerics/scalar_function/computation_grid.hpp>
#include <quarn/numerics/scalar_function/curvature_weighting.hpp>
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
        // Chooses the factor from the data when the function is computed:
        // by cross-validation of the value points (some of them held out in
        // turn) over a ladder of factors, on a coarser copy of the grid when
        // the grid is large, so that the choice costs about one more solve.
        // Needs at least 10 value points; with fewer the factor stays 1.
        void set_smoothing_factor( SmoothingChoice choice );
        // The factor in use: the one chosen by the last computation in the
        // automatic mode.
        [[nodiscard]] double smoothing_factor() const;
        // The weight that the smoothing factor scales; the default,
        // equation_count, depends on the unit of length and the resolution.
        // Read from the value points' weights when set.
        void set_curvature_weighting( CurvatureWeighting weighting );
        // Whether gradient data impose their magnitude (the default) or only
        // orient the function, which suits unit normals and dips.
        void set_gradient_magnitude_used( bool used );
        // Writes the result into the grid attribute `attribute_name`, which
        // becomes the grid's node-value attribute.
        void compute_scalar_function( std::string_view attribute_name );

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
        bool automatic_smoothing_ { false };
    };
} // namespace quarn
