/*
 * Runs Jacobi-preconditioned conjugate gradients on their own, with private work vectors and a
 * SymmetricProduct over the normal matrix. Each parallel pass fuses the vector updates with the
 * dot products that the next step needs.
 */
#include "iterative/jacobi_conjugate_gradient.hpp"

#include <vector>

#include <corvane/basic/parallel_for.hpp>

#include "assembly/normal_equations.hpp"
#include "matrices/symmetric_product.hpp"
#include <corvane/basic/parallel_sums.hpp>

namespace quarn::detail
{
    IterationOutcome jacobi_conjugate_gradient( const NormalEquations& normal,
        std::span< double > x, double tolerance, index_t max_iterations )
    {
        const auto size = normal.nb_unknowns;
        SymmetricProduct product { normal };
        std::vector< double > residual( size );
        std::vector< double > preconditioned( size );
        std::vector< double > direction( size );
        std::vector< double > product_direction( size );
        std::vector< double > inverse_diagonal( size );

        // Residual of the warm start. The first pass also fills the inverse diagonal and sets the
        // first direction to the preconditioned residual.
        product.apply( x, product_direction );
        const auto [rhs_norm2, residual_norm2, residual_dot]
            = parallel_sums< 3 >( size,
                [&]( index_t i, auto& sums )
                {
                    const auto& rhs = normal.rhs;
                    // Takes the first stored value of column i as its diagonal entry.
                    inverse_diagonal[i] = 1.
                        / normal.values[static_cast< std::size_t >(
                            normal.column_starts[i] )];
                    residual[i] = rhs[i] - product_direction[i];
                    preconditioned[i] = inverse_diagonal[i] * residual[i];
                    direction[i] = preconditioned[i];
                    sums[0] += rhs[i] * rhs[i];
                    sums[1] += residual[i] * residual[i];
                    sums[2] += residual[i] * preconditioned[i];
                } );
        // The comparison is on squares: tolerance 1e-6 with |rhs|² = 4 gives a threshold of 4e-12,
        // so iterations stop once |r| ≤ 2e-6.
        const auto threshold = tolerance * tolerance
            * ( rhs_norm2 > 0 ? rhs_norm2 : residual_norm2 );
        auto norm2 = residual_norm2;
        auto rz = residual_dot;
        IterationOutcome outcome;
        while ( norm2 > threshold && outcome.iterations < max_iterations )
        {
            product.apply( direction, product_direction );
            const auto [curvature] = parallel_sums< 1 >( size,
                [&]( index_t i, auto& sums )
                { sums[0] += direction[i] * product_direction[i]; } );
            // Also stops on NaN, because the negated comparison is true for NaN as well as for
            // values at or below zero.
            if ( !( curvature > 0 ) )
            {
                break;
            }
            const auto step = rz / curvature;
            const auto [new_norm2, new_rz] = parallel_sums< 2 >( size,
                [&]( index_t i, auto& sums )
                {
                    x[i] += step * direction[i];
                    residual[i] -= step * product_direction[i];
                    preconditioned[i] = inverse_diagonal[i] * residual[i];
                    sums[0] += residual[i] * residual[i];
                    sums[1] += residual[i] * preconditioned[i];
                } );
            // Computed after x and r are updated, so preconditioned already holds the new residual
            // when the direction is updated.
            const auto beta = new_rz / rz;
            norm2 = new_norm2;
            rz = new_rz;
            parallel_for( size,
                [&]( index_t i )
                { direction[i] = preconditioned[i] + beta * direction[i]; } );
            outcome.iterations++;
        }
        // Compared against the recurrence residual, so a break on curvature counts as converged
        // only if the residual is already below the threshold.
        outcome.converged = norm2 <= threshold;
        return outcome;
    }
} // namespace quarn::detail
