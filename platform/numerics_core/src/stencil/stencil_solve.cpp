/*
 * Solves the stencil normal equations by conjugate gradients under a grid multigrid
 * preconditioner, starting from the current values of the active variables. The matrix is moved
 * into the preconditioner: either a new one built from the lattice positions, or a kept one whose
 * finest level it replaces. When levels are kept, the preconditioner goes back into `kept` even if
 * the solve fails. Values are written back only for active variables, and only when every entry of
 * the solution is finite.
 */
#include "stencil/stencil_solve.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <corvane/basic/logger.hpp>
#include <corvane/basic/parallel_for.hpp>

#include "iterative/preconditioned_conjugate_gradient.hpp"
#include "memory/huge_pages.hpp"
#include "multigrid/multigrid_preconditioner.hpp"
#include "stencil/stencil_normal_matrix.hpp"

namespace
{
    using Clock = std::chrono::steady_clock;

    double seconds_since( Clock::time_point start )
    {
        return std::chrono::duration< double >( Clock::now() - start ).count();
    }
} // namespace

namespace quarn::detail
{
    SolveStatus solve_on_stencil( StencilNormalMatrix matrix,
        std::span< const double > normal_rhs, index_t dimension,
        std::span< const index_t > positions, std::span< double > values,
        const internal::LinearSolverSettings& settings,
        internal::LinearSolverReport& report,
        std::unique_ptr< MultigridPreconditioner >& kept )
    {
        const auto size = matrix.nb_rows();
        report.method = internal::LinearSolverMethod::conjugate_gradient;
        report.regularization = 0;
        // Inactive variables start and stay at 0 for the operator, which
        // never reads them.
        std::vector< double > x;
        resize_with_huge_pages( x, size );
        // The active flags are copied out here because the matrix is moved into the preconditioner
        // below and cannot be asked again when the solution is written back.
        std::vector< std::uint8_t > active( size );
        parallel_for( size,
            [&]( index_t v )
            {
                active[v] = matrix.is_active( v ) ? 1 : 0;
                x[v] = active[v] != 0 ? values[v] : 0.;
            } );
        // Positions are narrowed to 32 bits for the preconditioner; they are used only when a new
        // one is built.
        std::vector< std::int32_t > grid_positions( positions.size() );
        parallel_for( static_cast< index_t >( positions.size() ),
            [&]( index_t i )
            {
                grid_positions[i] = static_cast< std::int32_t >( positions[i] );
            } );

        const auto setup_start = Clock::now();
        std::unique_ptr< MultigridPreconditioner > built;
        // A kept preconditioner is reused only when keeping is enabled, one exists, and it accepts
        // this matrix. Otherwise a new one is built, and with keeping enabled it later replaces
        // the old one in `kept`.
        if ( settings.keep_multigrid_levels && kept && kept->fits( matrix ) )
        {
            kept->replace_finest( std::move( matrix ) );
            built = std::move( kept );
        }
        else
        {
            built = std::make_unique< MultigridPreconditioner >(
                std::move( matrix ), dimension, std::move( grid_positions ) );
        }
        auto& preconditioner = *built;
        // The setup time covers either the reuse or the full build.
        report.preconditioner_seconds = seconds_since( setup_start );
        report.multigrid_levels = preconditioner.nb_levels();

        const auto start = Clock::now();
        const auto status = preconditioned_conjugate_gradient( preconditioner,
            normal_rhs, x, settings, report );
        Logger::debug( "[StencilMultigridConjugateGradient] levels ",
            preconditioner.level_sizes(), ", operator complexity ",
            preconditioner.operator_complexity(), ", setup ",
            report.preconditioner_seconds, " s, ", report.iterations,
            " iterations in ", seconds_since( start ), " s" );
        if ( settings.keep_multigrid_levels )
        {
            kept = std::move( built );
        }
        // The check also covers inactive entries, which stay 0, so only the solver's output can
        // fail it.
        if ( !std::all_of( x.begin(), x.end(),
                 []( double value ) { return std::isfinite( value ); } ) )
        {
            Logger::error( "[LinearSolver::solve] The solution is not "
                           "finite, the starting values are kept." );
            return SolveStatus::failed;
        }
        parallel_for( size,
            [&]( index_t v )
            {
                if ( active[v] != 0 )
                {
                    values[v] = x[v];
                }
            } );
        return status;
    }
} // namespace quarn::detail
