/*
 * Multigrid-preconditioned conjugate gradients that return a MultigridOutcome. One entry builds
 * the grid multigrid either from lattice positions or from a full copy of the matrix; the other
 * condenses a vertex-blocked system, iterates on the kept unknowns and recovers the rest. Both go
 * through iterate, which records the levels, complexity and setup time before the loop and logs
 * the results afterwards.
 */
#include "iterative/multigrid_conjugate_gradient.hpp"

#include <chrono>
#include <vector>

#include <corvane/basic/logger.hpp>

#include "assembly/normal_equations.hpp"
#include "iterative/preconditioned_conjugate_gradient.hpp"
#include "matrices/sparse_rows.hpp"
#include "matrices/symmetric_rows.hpp"
#include "multigrid/multigrid_preconditioner.hpp"
#include "vertex_multigrid/block_multigrid_preconditioner.hpp"
#include "vertex_multigrid/vertex_condensation.hpp"

namespace
{
    using Clock = std::chrono::steady_clock;

    double seconds_since( Clock::time_point start )
    {
        return std::chrono::duration< double >( Clock::now() - start ).count();
    }

    // Conjugate gradients with a multigrid preconditioner set up since
    // `start`, logged under `name`.
    template < typename Preconditioner >
    quarn::detail::MultigridOutcome iterate( Preconditioner& preconditioner,
        std::span< const double > rhs, std::span< double > x, double tolerance,
        quarn::index_t max_iterations, Clock::time_point start,
        const char* name )
    {
        // Setup time is read before the loop starts; since start precedes the preconditioner
        // build, the logged iteration time subtracts it.
        quarn::detail::MultigridOutcome result;
        result.nb_levels = preconditioner.nb_levels();
        result.operator_complexity = preconditioner.operator_complexity();
        const auto setup_seconds = seconds_since( start );
        result.setup_seconds = setup_seconds;
        const auto solved = quarn::detail::preconditioned_conjugate_gradient(
            preconditioner, rhs, x, tolerance, max_iterations );
        result.iteration = solved.iteration;
        result.relative_residual = solved.relative_residual;
        quarn::Logger::debug( name, " levels ", preconditioner.level_sizes(),
            ", operator complexity ", result.operator_complexity, ", setup ",
            setup_seconds, " s, ", result.iteration.iterations,
            " iterations in ", seconds_since( start ) - setup_seconds, " s" );
        return result;
    }
} // namespace

namespace quarn::detail
{
    MultigridOutcome multigrid_conjugate_gradient( NormalEquations& normal,
        std::span< double > x, double tolerance, index_t max_iterations,
        index_t dimension, std::vector< std::int32_t > positions )
    {
        // Taken before the preconditioner is built, so setup_seconds includes the build.
        const auto start = std::chrono::steady_clock::now();
        auto preconditioner = [&]
        {
            // With lattice positions, the rows are read in place; otherwise the full matrix is
            // expanded first and only then is the lower half released.
            if ( dimension > 0 && !positions.empty() )
            {
                return MultigridPreconditioner { SymmetricRows { normal },
                    dimension, positions };
            }
            auto full_matrix = full_normal_matrix( normal );
            normal.release_matrix();
            return MultigridPreconditioner { std::move( full_matrix ) };
        }();
        return iterate( preconditioner, normal.rhs, x, tolerance,
            max_iterations, start, "[MultigridConjugateGradient]" );
    }

    MultigridOutcome vertex_multigrid_conjugate_gradient(
        NormalEquations& normal, std::span< double > x, double tolerance,
        index_t max_iterations, index_t block_size, index_t nb_vertices )
    {
        const auto start = std::chrono::steady_clock::now();
        // Built before the preconditioner and kept in scope until recover has run.
        const VertexCondensation condensation { normal, block_size,
            nb_vertices };
        auto preconditioner = [&]
        {
            auto copies = condensation.copies( normal );
            if ( copies )
            {
                normal.release_matrix();
                return BlockMultigridPreconditioner { std::move( *copies ) };
            }
            auto full_matrix = full_normal_matrix( normal );
            normal.release_matrix();
            if ( condensation.kept().size() == full_matrix.nb_rows )
            {
                return BlockMultigridPreconditioner { std::move( full_matrix ),
                    condensation.blocks() };
            }
            auto reduced = condensation.reduced( full_matrix );
            // Emptied before the preconditioner is constructed, so the full and reduced matrices
            // are not both held.
            full_matrix = {};
            return BlockMultigridPreconditioner { std::move( reduced ),
                condensation.blocks() };
        }();
        // Gather the kept unknowns as the warm start, and scatter them back before recover, which
        // fills in the rest of x.
        const auto kept = condensation.kept();
        std::vector< double > reduced_x( kept.size() );
        for ( std::size_t i = 0; i < kept.size(); i++ )
        {
            reduced_x[i] = x[kept[i]];
        }
        auto result = iterate( preconditioner,
            condensation.reduced_rhs( normal.rhs ), reduced_x, tolerance,
            max_iterations, start, "[VertexMultigridConjugateGradient]" );
        for ( std::size_t i = 0; i < kept.size(); i++ )
        {
            x[kept[i]] = reduced_x[i];
        }
        condensation.recover( normal.rhs, x );
        return result;
    }
} // namespace quarn::detail
