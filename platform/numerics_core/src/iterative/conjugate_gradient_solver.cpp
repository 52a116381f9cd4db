/*
 * Builds, for each CgPreconditioner choice, a NormalSolver that runs conjugate gradients on the
 * normal equations. Every solver's setup goes through IterationSetup first, which restores the
 * diagonal and stamps the report, and then builds a preconditioner that it keeps in an optional
 * until solve, so solve must follow setup. ConjugateGradientSolver is generic over the
 * preconditioner type and a build callable. VertexMultigridSolver also keeps a VertexCondensation,
 * so that solve can iterate on the kept unknowns and recover the others. Both solvers hand the
 * loop to preconditioned_conjugate_gradient and log the levels when the preconditioner has them.
 */
#include "iterative/conjugate_gradient_solver.hpp"

#include <chrono>
#include <optional>

#include <corvane/basic/logger.hpp>

#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "assembly/normal_equations.hpp"
#include "direct/regularization.hpp"
#include "iterative/incomplete_cholesky_preconditioner.hpp"
#include "iterative/jacobi_preconditioner.hpp"
#include "iterative/preconditioned_conjugate_gradient.hpp"
#include "matrices/sparse_rows.hpp"
#include "matrices/symmetric_rows.hpp"
#include "multigrid/multigrid_preconditioner.hpp"
#include "vertex_multigrid/block_multigrid_preconditioner.hpp"
#include "vertex_multigrid/vertex_condensation.hpp"

namespace
{
    using quarn::index_t;
    using quarn::detail::NormalEquations;
    using quarn::detail::SolveStatus;
    using quarn::internal::LinearSolverReport;
    using quarn::internal::LinearSolverSettings;
    using Clock = std::chrono::steady_clock;

    // Elapsed wall time in seconds as a double, so setups shorter than a second still show.
    double seconds_since( Clock::time_point start )
    {
        return std::chrono::duration< double >( Clock::now() - start ).count();
    }

    // Common to every preconditioner: the diagonal restored, the method
    // and the setup time recorded, the levels of a multigrid kept for the
    // report and the log.
    class IterationSetup
    {
    public:
        // Runs before any preconditioner is built, so both the preconditioner and the iterations
        // see the restored diagonal; regularization is reported as zero because none is left in
        // the matrix.
        IterationSetup( NormalEquations& normal,
            std::span< const double > diagonal,
            LinearSolverReport& report )
        {
            quarn::detail::restore_diagonal( normal, diagonal );
            report.regularization = 0;
            report.method
                = quarn::internal::LinearSolverMethod::conjugate_gradient;
        }

        template < typename Preconditioner >
        void finish( const Preconditioner& preconditioner,
            LinearSolverReport& report ) const
        {
            // Measured from start_, which is set before the constructor body restores the
            // diagonal, so the time covers the restore as well as the build.
            report.preconditioner_seconds = seconds_since( start_ );
            // Checked at compile time: preconditioners without nb_levels(), such as the Jacobi and
            // incomplete Cholesky ones, leave multigrid_levels untouched.
            if constexpr ( requires { preconditioner.nb_levels(); } )
            {
                report.multigrid_levels = preconditioner.nb_levels();
            }
        }

    private:
        Clock::time_point start_ { Clock::now() };
    };

    // The levels of a multigrid and the time of the iterations, under
    // `name`.
    template < typename Preconditioner >
    void log_iterations( const Preconditioner& preconditioner, const char* name,
        const LinearSolverReport& report, Clock::time_point start )
    {
        // Logs only for preconditioners that offer level_sizes(), and this branch also calls
        // operator_complexity() on them; start is taken by the caller just before the loop, so the
        // logged time excludes setup.
        if constexpr ( requires { preconditioner.level_sizes(); } )
        {
            quarn::Logger::debug( name, " levels ",
                preconditioner.level_sizes(), ", operator complexity ",
                preconditioner.operator_complexity(), ", setup ",
                report.preconditioner_seconds, " s, ", report.iterations,
                " iterations in ", seconds_since( start ), " s" );
        }
    }

    // Conjugate gradients on the normal equations themselves, the
    // preconditioner built in place from them by `build` (which may release
    // the matrix once the preconditioner holds it).
    template < typename Preconditioner, typename Build >
    class ConjugateGradientSolver final : public quarn::detail::NormalSolver
    {
    public:
        // settings_ is kept by reference, so the settings must outlive the solver.
        ConjugateGradientSolver( const LinearSolverSettings& settings,
            const char* name, Build build )
            : settings_( settings )
            , name_( name )
            , build_( std::move( build ) )
        {
        }

        SolveStatus setup( NormalEquations& normal,
            std::span< const double > diagonal,
            LinearSolverReport& report ) override
        {
            // Constructed before build_ so that its clock covers the build and the diagonal is
            // restored before build_ reads the matrix.
            const IterationSetup setup { normal, diagonal, report };
            // build_ emplaces into preconditioner_ and may release the normal matrix, after which
            // products come only from the preconditioner.
            build_( normal, preconditioner_ );
            setup.finish( *preconditioner_, report );
            // Preconditioners with valid(), such as the incomplete Cholesky one, can report a
            // failed build; setup then returns failed, although the time has already been
            // recorded.
            if constexpr ( requires { preconditioner_->valid(); } )
            {
                if ( !preconditioner_->valid() )
                {
                    return SolveStatus::failed;
                }
            }
            return SolveStatus::succeeded;
        }

        SolveStatus solve( NormalEquations& normal, std::span< double > x,
            LinearSolverReport& report ) override
        {
            const auto start = Clock::now();
            // x is both the warm start and the result; the matrix products go through the
            // preconditioner, not through normal, so they still work after a build that released
            // the matrix.
            const auto status
                = quarn::detail::preconditioned_conjugate_gradient(
                    *preconditioner_, normal.rhs, x, settings_, report );
            log_iterations( *preconditioner_, name_, report, start );
            return status;
        }

    private:
        const LinearSolverSettings& settings_;
        const char* name_;
        Build build_;
        // Empty until setup; solve dereferences it, so setup must run first.
        std::optional< Preconditioner > preconditioner_;
    };

    template < typename Preconditioner, typename Build >
    std::unique_ptr< quarn::detail::NormalSolver > make_solver(
        const LinearSolverSettings& settings, const char* name,
        Build build )
    {
        // Build is deduced from each lambda, so every case gets its own solver type.
        return std::make_unique<
            ConjugateGradientSolver< Preconditioner, Build > >(
            settings, name, std::move( build ) );
    }

    // Conjugate gradients preconditioned by the multigrid over the vertices
    // of a mesh system, on the system reduced to the vertices' own unknowns;
    // the others are recovered from them afterwards.
    class VertexMultigridSolver final : public quarn::detail::NormalSolver
    {
    public:
        VertexMultigridSolver( const LinearSolverSettings& settings,
            quarn::detail::VertexBlocks vertex_blocks )
            : settings_( settings )
            , vertex_blocks_( vertex_blocks )
        {
        }

        SolveStatus setup( NormalEquations& normal,
            std::span< const double > diagonal,
            LinearSolverReport& report ) override
        {
            using quarn::detail::BlockMultigridPreconditioner;
            const IterationSetup setup { normal, diagonal, report };
            // Kept past setup because solve needs its kept indices, its reduced right-hand side
            // and its recovery step.
            condensation_.emplace(
                normal, vertex_blocks_.block_size, vertex_blocks_.nb_vertices );
            preconditioner_.emplace(
                [&]
                {
                    // When copies yields a matrix, the preconditioner is built from it alone, and
                    // the normal matrix can be released at once.
                    auto copies = condensation_->copies( normal );
                    if ( copies )
                    {
                        normal.release_matrix();
                        return BlockMultigridPreconditioner { std::move(
                            *copies ) };
                    }
                    // Expanded from the lower half before release_matrix, which drops that half.
                    auto full_matrix = full_normal_matrix( normal );
                    normal.release_matrix();
                    // If every unknown is kept there is nothing to reduce, so the full matrix goes
                    // to the preconditioner as it is.
                    if ( condensation_->kept().size() == full_matrix.nb_rows )
                    {
                        return BlockMultigridPreconditioner {
                            std::move( full_matrix ), condensation_->blocks()
                        };
                    }
                    // The full matrix is emptied before the preconditioner is constructed, so it
                    // and the reduced copy are not both held during the build.
                    auto reduced = condensation_->reduced( full_matrix );
                    full_matrix = {};
                    return BlockMultigridPreconditioner { std::move( reduced ),
                        condensation_->blocks() };
                }() );
            setup.finish( *preconditioner_, report );
            // No validity check here: once the preconditioner is built, setup succeeds.
            return SolveStatus::succeeded;
        }

        SolveStatus solve( NormalEquations& normal, std::span< double > x,
            LinearSolverReport& report ) override
        {
            const auto start = Clock::now();
            // Gather the kept unknowns as the warm start; for example, kept = {0, 2, 3} gives
            // reduced_x = {x[0], x[2], x[3]}.
            const auto kept = condensation_->kept();
            std::vector< double > reduced_x( kept.size() );
            for ( std::size_t i = 0; i < kept.size(); i++ )
            {
                reduced_x[i] = x[kept[i]];
            }
            const auto status
                = quarn::detail::preconditioned_conjugate_gradient(
                    *preconditioner_, condensation_->reduced_rhs( normal.rhs ),
                    reduced_x, settings_, report );
            log_iterations( *preconditioner_,
                "[VertexMultigridConjugateGradient]", report, start );
            // Scatter back before recover, which computes the remaining unknowns from the kept
            // values already in x.
            for ( std::size_t i = 0; i < kept.size(); i++ )
            {
                x[kept[i]] = reduced_x[i];
            }
            condensation_->recover( normal.rhs, x );
            // The status is that of the reduced iteration; recovery does not change it.
            return status;
        }

    private:
        const LinearSolverSettings& settings_;
        quarn::detail::VertexBlocks vertex_blocks_;
        std::optional< quarn::detail::VertexCondensation > condensation_;
        std::optional< quarn::detail::BlockMultigridPreconditioner >
            preconditioner_;
    };
} // namespace

namespace quarn::detail
{
    // Only dispatches: no matrix work happens before setup. positions is moved into the multigrid
    // lambda so that it lives as long as the solver does.
    std::unique_ptr< NormalSolver > conjugate_gradient_solver(
        const internal::LinearSolverSettings& settings,
        CgPreconditioner preconditioner, index_t dimension,
        std::vector< std::int32_t > positions, VertexBlocks vertex_blocks )
    {
        switch ( preconditioner )
        {
        case CgPreconditioner::jacobi:
            return make_solver< JacobiPreconditioner >( settings,
                "[JacobiConjugateGradient]",
                []( NormalEquations& normal,
                    std::optional< JacobiPreconditioner >& preconditioner )
                { preconditioner.emplace( normal ); } );
        case CgPreconditioner::incomplete_cholesky:
            return make_solver< IncompleteCholeskyPreconditioner >( settings,
                "[IncompleteCholeskyConjugateGradient]",
                []( NormalEquations& normal,
                    std::optional< IncompleteCholeskyPreconditioner >&
                        preconditioner )
                { preconditioner.emplace( normal ); } );
        case CgPreconditioner::multigrid:
            return make_solver< MultigridPreconditioner >( settings,
                "[MultigridConjugateGradient]",
                [dimension, positions = std::move( positions )](
                    NormalEquations& normal,
                    std::optional< MultigridPreconditioner >& preconditioner )
                {
                    // With lattice positions, the multigrid reads the lower-half rows in place
                    // through SymmetricRows and the matrix is kept; without them, it takes a full
                    // copy and the lower half is released.
                    if ( dimension > 0 && !positions.empty() )
                    {
                        preconditioner.emplace(
                            SymmetricRows { normal }, dimension, positions );
                        return;
                    }
                    auto full_matrix = full_normal_matrix( normal );
                    normal.release_matrix();
                    preconditioner.emplace( std::move( full_matrix ) );
                } );
        case CgPreconditioner::vertex_multigrid:
            return std::make_unique< VertexMultigridSolver >(
                settings, vertex_blocks );
        }
        // Reached only for a value outside the enumerators, in which case the caller gets nullptr.
        return nullptr;
    }
} // namespace quarn::detail
