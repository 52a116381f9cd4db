#pragma once

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include <corvane/basic/parallel_for.hpp>
#include <corvane/basic/parallel_sums.hpp>

#include <quarn/numerics/core/linear_solver_settings.hpp>
#include <quarn/numerics/core/solve_progress.hpp>

#include "memory/huge_pages.hpp"
#include "normal_solver.hpp"

namespace quarn::detail
{
    // The one conjugate-gradient loop of the solver, whatever its
    // preconditioner: on N x = rhs, warm-started from x, which receives the
    // last iterate. The preconditioner offers multiply( x, N x ) and
    // apply( r, M⁻¹ r ), M⁻¹ being a fixed symmetric operator. Stops when
    // the residual falls below tolerance times the right-hand side (times
    // the first residual when the right-hand side vanishes, so that the
    // free directions of x are kept), and below the settings' share of the
    // first residual. Every sum is a fixed-block reduction:
    // the iterates do not depend on the scheduling. Records the iterations
    // and |N x - rhs| / |rhs| (|N x| when rhs vanishes) at the last iterate.
    template < typename Preconditioner >
    [[nodiscard]] SolveStatus preconditioned_conjugate_gradient(
        Preconditioner& preconditioner, std::span< const double > rhs,
        std::span< double > x, const internal::LinearSolverSettings& settings,
        internal::LinearSolverReport& report )
    {
        const auto size = static_cast< index_t >( rhs.size() );
        std::vector< double > residual;
        std::vector< double > preconditioned;
        std::vector< double > direction;
        std::vector< double > product_direction;
        for ( auto* vector :
            { &residual, &preconditioned, &direction, &product_direction } )
        {
            resize_with_huge_pages( *vector, size );
        }

        preconditioner.multiply( x, product_direction );
        const auto [rhs_norm2, residual_norm2] = parallel_sums< 2 >( size,
            [&]( index_t i, auto& sums )
            {
                residual[i] = rhs[i] - product_direction[i];
                sums[0] += rhs[i] * rhs[i];
                sums[1] += residual[i] * residual[i];
            } );
        const auto reference_norm2 = rhs_norm2 > 0 ? rhs_norm2 : residual_norm2;
        const auto tolerance = settings.cg_tolerance;
        const auto max_iterations = settings.cg_max_iterations;
        const auto reduction = settings.cg_min_residual_reduction;
        const auto threshold = std::min( tolerance * tolerance * reference_norm2,
            reduction * reduction * residual_norm2 );
        auto norm2 = residual_norm2;
        index_t iterations { 0 };
        double rz { 0 };
        while ( norm2 > threshold && iterations < max_iterations )
        {
            preconditioner.apply( residual, preconditioned );
            const auto [new_rz] = parallel_sums< 1 >( size,
                [&]( index_t i, auto& sums )
                { sums[0] += residual[i] * preconditioned[i]; } );
            if ( !( new_rz > 0 ) )
            {
                break;
            }
            const auto beta = iterations == 0 ? 0. : new_rz / rz;
            rz = new_rz;
            parallel_for( size,
                [&]( index_t i )
                { direction[i] = preconditioned[i] + beta * direction[i]; } );
            preconditioner.multiply( direction, product_direction );
            const auto [curvature] = parallel_sums< 1 >( size,
                [&]( index_t i, auto& sums )
                { sums[0] += direction[i] * product_direction[i]; } );
            if ( !( curvature > 0 ) )
            {
                break;
            }
            const auto step = rz / curvature;
            const auto [new_norm2] = parallel_sums< 1 >( size,
                [&]( index_t i, auto& sums )
                {
                    x[i] += step * direction[i];
                    residual[i] -= step * product_direction[i];
                    sums[0] += residual[i] * residual[i];
                } );
            norm2 = new_norm2;
            iterations++;
            internal::report_solve_progress( { "conjugate gradients",
                iterations, std::sqrt( norm2 / reference_norm2 ) } );
        }
        report.iterations = iterations;
        const auto converged = norm2 <= threshold;
        // The recurrence drifts from the true residual: measure it.
        preconditioner.multiply( x, product_direction );
        const auto [true_norm2] = parallel_sums< 1 >( size,
            [&]( index_t i, auto& sums )
            {
                const auto difference = product_direction[i] - rhs[i];
                sums[0] += difference * difference;
            } );
        report.relative_residual
            = std::sqrt( rhs_norm2 > 0 ? true_norm2 / rhs_norm2 : true_norm2 );
        return converged ? SolveStatus::succeeded : SolveStatus::not_converged;
    }
} // namespace quarn::detail
