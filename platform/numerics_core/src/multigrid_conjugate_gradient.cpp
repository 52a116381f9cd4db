/*
 * Solves the normal equations by conjugate gradients preconditioned with one multigrid cycle per
 * iteration, starting from and writing into x. The hierarchy is built geometrically from lattice
 * positions when they are given, and otherwise from the assembled normal matrix. After setup,
 * every product with the matrix goes through the preconditioner's multiply. The loop stops on the
 * residual test, the iteration cap, or a non-positive inner product. The outcome reports the level
 * count, operator complexity, iterations and a freshly measured true residual.
 */
#include "multigrid_conjugate_gradient.hpp"

#include <chrono>
#include <cmath>
#include <vector>

#include <corvane/basic/logger.hpp>
#include <corvane/basic/parallel_for.hpp>

#include "multigrid_preconditioner.hpp"
#include "normal_equations.hpp"
#include "parallel_sums.hpp"
#include "sparse_rows.hpp"
#include "symmetric_rows.hpp"

namespace quarn::detail
{
    MultigridOutcome multigrid_conjugate_gradient( NormalEquations& normal,
        std::span< double > x, double tolerance, index_t max_iterations,
        index_t dimension, std::vector< std::int32_t > positions )
    {
        const auto size = normal.nb_unknowns;
        const auto start = std::chrono::steady_clock::now();
        // The second branch releases normal's own matrix once the full copy is handed over, which
        // is why later products use preconditioner.multiply.
        auto preconditioner = [&]
        {
            if ( dimension > 0 && !positions.empty() )
            {
                return MultigridPreconditioner { SymmetricRows { normal },
                    dimension, positions };
            }
            auto full_matrix = full_normal_matrix( normal );
            normal.release_matrix();
            return MultigridPreconditioner { std::move( full_matrix ) };
        }();
        MultigridOutcome result;
        result.nb_levels = preconditioner.nb_levels();
        result.operator_complexity = preconditioner.operator_complexity();

        const auto setup_seconds = std::chrono::duration< double >(
            std::chrono::steady_clock::now() - start )
                                       .count();
        std::vector< double > residual( size );
        std::vector< double > preconditioned( size );
        std::vector< double > direction( size );
        std::vector< double > product_direction( size );

        // Initial residual r = b - A x from the starting values in x; the same pass sums |b|² and
        // |r|².
        preconditioner.multiply( x, product_direction );
        const auto [rhs_norm2, residual_norm2] = parallel_sums< 2 >( size,
            [&]( index_t i, auto& sums )
            {
                residual[i] = normal.rhs[i] - product_direction[i];
                sums[0] += normal.rhs[i] * normal.rhs[i];
                sums[1] += residual[i] * residual[i];
            } );
        // Relative test |r| <= tolerance |b|, which falls back to the first residual when b is
        // zero. For tolerance 1e-6 and |b|² = 4 the loop stops once |r|² <= 4e-12, that is |r| <=
        // 2e-6.
        const auto threshold = tolerance * tolerance
            * ( rhs_norm2 > 0 ? rhs_norm2 : residual_norm2 );
        auto norm2 = residual_norm2;
        auto& outcome = result.iteration;
        double rz { 0 };
        while ( norm2 > threshold && outcome.iterations < max_iterations )
        {
            preconditioner.apply( residual, preconditioned );
            const auto [new_rz] = parallel_sums< 1 >( size,
                [&]( index_t i, auto& sums )
                { sums[0] += residual[i] * preconditioned[i]; } );
            // Written as !(x > 0) so that NaN also stops the loop. r·z is positive only while the
            // preconditioner acts positive definite and r is nonzero.
            if ( !( new_rz > 0 ) )
            {
                break;
            }
            // direction starts as zeros, and beta 0 makes the first direction plain z.
            const auto beta = outcome.iterations == 0 ? 0. : new_rz / rz;
            rz = new_rz;
            parallel_for( size,
                [&]( index_t i )
                { direction[i] = preconditioned[i] + beta * direction[i]; } );
            preconditioner.multiply( direction, product_direction );
            const auto [curvature] = parallel_sums< 1 >( size,
                [&]( index_t i, auto& sums )
                { sums[0] += direction[i] * product_direction[i]; } );
            // A non-positive or NaN p·Ap leaves no usable step length, so the loop stops with x as
            // it stands.
            if ( !( curvature > 0 ) )
            {
                break;
            }
            const auto step = rz / curvature;
            // x, r and |r|² are updated in one sweep. norm2 is the recurrence residual, not a
            // recomputed A x - b.
            const auto [new_norm2] = parallel_sums< 1 >( size,
                [&]( index_t i, auto& sums )
                {
                    x[i] += step * direction[i];
                    residual[i] -= step * product_direction[i];
                    sums[0] += residual[i] * residual[i];
                } );
            norm2 = new_norm2;
            outcome.iterations++;
        }
        // converged follows the recurrence, while relative_residual below comes from A x - b
        // itself, so the two can disagree.
        outcome.converged = norm2 <= threshold;
        // The recurrence drifts from the true residual: measure it.
        preconditioner.multiply( x, product_direction );
        const auto [true_norm2] = parallel_sums< 1 >( size,
            [&]( index_t i, auto& sums )
            {
                const auto difference = product_direction[i] - normal.rhs[i];
                sums[0] += difference * difference;
            } );
        // The residual is relative to |b|, or absolute when b is zero, mirroring the threshold.
        result.relative_residual
            = std::sqrt( rhs_norm2 > 0 ? true_norm2 / rhs_norm2 : true_norm2 );
        // Iteration time is the total elapsed time minus the setup time.
        Logger::debug( "[MultigridConjugateGradient] levels ",
            preconditioner.level_sizes(), ", operator complexity ",
            result.operator_complexity, ", setup ", setup_seconds, " s, ",
            outcome.iterations, " iterations in ",
            std::chrono::duration< double >(
                std::chrono::steady_clock::now() - start )
                    .count()
                - setup_seconds,
            " s" );
        return result;
    }
} // namespace quarn::detail
