#pragma once

#include <memory>
#include <string_view>

#include <quarn/numerics/scalar_function/cut_grid.hpp>
#include <quarn/numerics/scalar_function/data_constraints_manager.hpp>

namespace quarn
{
    // Computes an implicit scalar function on a cut grid, free to jump
    // across the cuts: finite differences are taken inside the duplicate
    // holding each centre node, data points are interpolated in the
    // duplicate containing them, and ghost nodes get curvature equations of
    // their own. The variables are all value nodes, ghost nodes included.
    // The grid (ghost count and derivatives set) and the data must outlive
    // the solver.
    template < index_t dimension >
    class CutGridFDMCurvatureMinimization
    {
    public:
        // The share of a value point's weight given to its enlarged-cell row.
        static constexpr double ENLARGED_DATA_WEIGHT_RATIO = 1. / 3.;

        // Throws CorvaneException without value points, or when data and
        // computation nodes give fewer equations than there are value nodes.
        CutGridFDMCurvatureMinimization( CutGrid< dimension >& grid,
            const DataConstraintsManager< dimension >& constraints );
        CutGridFDMCurvatureMinimization(
            CutGridFDMCurvatureMinimization&& other ) noexcept;
        ~CutGridFDMCurvatureMinimization();

        // Starting values of the regular value nodes from an existing grid
        // attribute; ghost nodes get none.
        void use_scalar_function_preconditioning(
            std::string_view attribute_name );
        // Fixes every regular value node that is not a computation node.
        void add_boundary_value_condition( double value );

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
        // Regular node values go to the grid attribute `attribute_name`,
        // ghost values to the grid's ghost values.
        void compute_scalar_function( std::string_view attribute_name );

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
