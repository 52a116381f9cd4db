/*
 * Solves a linear system, built row by row over a fixed set of variables, by forming its normal
 * equations and solving them with a sparse Cholesky factorisation or with preconditioned conjugate
 * gradients. When grid stencil rows and grid positions are set, large systems are instead solved
 * on the stencil. LinearSolver forwards every call to its Impl, which owns the variable values,
 * the lock flags, the coefficient rows, the right-hand side, the settings and the last report. The
 * free functions in detail and internal reach that Impl through LinearSolverAccess. The expected
 * order is: create_system first, then coefficients and right-hand side, optional positions, vertex
 * blocks and stencil, then solve. A solve consumes the right-hand side and the stencil rows, so
 * the next solve needs a new system.
 */
#include <quarn/numerics/core/linear_solver.hpp>
#include <quarn/numerics/core/linear_solver_system.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cmath>
#include <optional>
#include <vector>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>

#include <quarn/numerics/core/linear_solver_settings.hpp>
#include <quarn/numerics/core/solve_progress.hpp>

#include "assembly/coefficient_store.hpp"
#include "assembly/grid_normal_equations.hpp"
#include "assembly/normal_equations.hpp"
#include "direct/cholesky_solve.hpp"
#include "direct/regularization.hpp"
#include "iterative/conjugate_gradient_solver.hpp"
#include "normal_solver.hpp"
#include "matrices/sparse_rows.hpp"
#include "matrices/symmetric_rows.hpp"
#include "multigrid/lattice_galerkin_product.hpp"
#include "multigrid/lattice_prolongation.hpp"
#include "multigrid/multigrid_preconditioner.hpp"
#include "multigrid/spline_transfer.hpp"
#include "stencil/stencil_normal_matrix.hpp"
#include "stencil/stencil_solve.hpp"
#include "vertex_multigrid/unknown_blocks.hpp"

namespace
{
    // Measures elapsed time from its own construction on the steady clock, so changes to the wall
    // clock do not affect the durations recorded in the report.
    class Stopwatch
    {
    public:
        [[nodiscard]] double seconds() const
        {
            return std::chrono::duration< double >(
                std::chrono::steady_clock::now() - start_ )
                .count();
        }

    private:
        std::chrono::steady_clock::time_point start_ {
            std::chrono::steady_clock::now()
        };
    };
} // namespace

namespace quarn
{
    // Holds all solver state; values_ and locked_ keep the length given at construction, and every
    // index passed in must be below it, because operator[] does no bounds check.
    class LinearSolver::Impl
    {
    public:
        // Every variable starts at 0 and unlocked, so a variable never set gives 0 as the starting
        // guess and is free to move.
        explicit Impl( index_t nb_variables )
            : values_( nb_variables, 0. )
            , locked_( nb_variables, 0 )
        {
        }

        void set_variable( index_t index, double value )
        {
            values_[index] = value;
        }

        void lock_variable( index_t index )
        {
            locked_[index] = 1;
        }

        [[nodiscard]] bool is_variable_locked( index_t index ) const
        {
            return locked_[index] != 0;
        }

        [[nodiscard]] double variable( index_t index ) const
        {
            return values_[index];
        }

        // Only the rows are reset: the coefficients are cleared, the right-hand side becomes
        // nb_rows zeros and the stencil is dropped. Variable values, locks, positions and settings
        // are kept.
        void create_system( index_t nb_rows )
        {
            coefficients_.clear();
            rhs_.assign( nb_rows, 0. );
            stencil_ = {};
        }

        void add_coefficient( const Coefficient& coefficient )
        {
            coefficients_.add( coefficient );
        }

        void add_coefficient_blocks(
            std::vector< std::vector< Coefficient > > blocks )
        {
            coefficients_.append( std::move( blocks ) );
        }

        // Assigns rather than accumulates, so a second call for the same row replaces the first
        // value; row must be below the current row count.
        void add_rhs( index_t row, double value )
        {
            rhs_[row] = value;
        }

        // Copies the right-hand side and keeps only the coefficients whose row lies inside it. For
        // example, with 3 rows, a coefficient on row 5 is left out of the returned system.
        [[nodiscard]] detail::LinearSolverSystem system() const
        {
            detail::LinearSolverSystem system;
            system.right_hand_side = rhs_;
            coefficients_.for_each(
                [&]( const Coefficient& coefficient )
                {
                    if ( coefficient.row < rhs_.size() )
                    {
                        system.coefficients.push_back( coefficient );
                    }
                } );
            return system;
        }

        // Grows with zero entries or truncates, then releases spare capacity; coefficients already
        // stored for dropped rows stay in the store.
        void resize_nb_rows( index_t nb_rows )
        {
            rhs_.resize( nb_rows, 0. );
            rhs_.shrink_to_fit();
        }

        // Resets the report, then tries the stencil first. If that path does not finish the solve,
        // it has appended the stencil rows as ordinary coefficient rows. Next it tries grid
        // assembly of the normal equations and falls back to general assembly, solves, checks the
        // result is finite, and writes it back to the variables.
        bool solve()
        {
            report_ = {};
            internal::report_solve_progress( { "normal equations" } );
            const Stopwatch stopwatch;
            if ( !stencil_.masks.empty() )
            {
                // A value means the stencil path decided the outcome; nullopt means the system
                // continues as ordinary rows below.
                if ( const auto solved = solve_stencil_rows( stopwatch ) )
                {
                    return *solved;
                }
            }
            auto gathered
                = detail::assemble_grid_normal_equations( coefficients_, rhs_,
                    values_, locked_, positions_dimension_, positions_ );
            report_.normal_equations_on_grid = gathered.has_value();
            // The general assembly takes rhs_ by move; rhs_ is cleared on the next line in either
            // case, so after solve the right-hand side must be rebuilt.
            auto normal = gathered
                ? std::move( *gathered )
                : detail::assemble_normal_equations( coefficients_,
                    std::move( rhs_ ), values_, locked_, unsorted_from() );
            rhs_ = {};
            report_.normal_equations_seconds = stopwatch.seconds();
            report_.nb_unknowns = normal.nb_unknowns;
            report_.nb_normal_nonzeros = normal.values.size();
            // With no free unknowns, for instance when every variable is locked, there is nothing
            // to solve: success is reported and the values stay as set.
            if ( normal.nb_unknowns == 0 )
            {
                report_.success = true;
                return true;
            }

            // normal.variables maps each unknown to its variable, so the current variable values
            // become the starting guess for the solver.
            std::vector< double > x( normal.nb_unknowns );
            for ( index_t unknown = 0; unknown < normal.nb_unknowns; unknown++ )
            {
                x[unknown] = values_[normal.variables[unknown]];
            }
            // The diagonal is captured before solving and written back afterwards when the matrix
            // is still held, so the residual below is measured with those saved values.
            const auto diagonal = detail::normal_diagonal( normal );
            const Stopwatch solve_stopwatch;
            report_.success = solve_normal_equations( normal, diagonal, x );
            // The analysis time that the solver records in report_ during setup is subtracted,
            // leaving only the numeric phase.
            report_.numeric_seconds
                = solve_stopwatch.seconds() - report_.analysis_seconds;
            // The solver may release the matrix; without it there is no diagonal to restore and no
            // residual to compute, and relative_residual keeps its reset value.
            const auto matrix_kept = normal.has_matrix();
            if ( matrix_kept )
            {
                detail::restore_diagonal( normal, diagonal );
            }

            // Any NaN or infinity rejects the whole solution, even when the solver reported
            // success, and values_ is left untouched.
            if ( !std::all_of( x.begin(), x.end(),
                     []( double value ) { return std::isfinite( value ); } ) )
            {
                Logger::error( "[LinearSolver::solve] The solution is not "
                               "finite, the starting values are kept." );
                report_.success = false;
                return false;
            }
            if ( matrix_kept )
            {
                report_.relative_residual = normal.relative_residual( x );
            }
            // Only unknowns are written, so locked variables keep their values. This also happens
            // when conjugate gradients did not converge, as long as the result is finite.
            for ( index_t unknown = 0; unknown < normal.nb_unknowns; unknown++ )
            {
                values_[normal.variables[unknown]] = x[unknown];
            }
            Logger::debug( "[LinearSolver::solve] ", normal.nb_unknowns,
                " unknowns, normal equations ",
                report_.normal_equations_seconds, " s, analysis ",
                report_.analysis_seconds, " s, ", method_name( report_.method ),
                ", ", report_.iterations, " iterations, relative residual ",
                report_.relative_residual );
            return report_.success;
        }

        void set_settings( const internal::LinearSolverSettings& settings )
        {
            settings_ = settings;
        }

        // positions holds dimension coordinates per variable, one after another; for example, 4
        // variables in dimension 2 need exactly 8 entries. An empty vector clears the grid and
        // sets the dimension to 0.
        void set_positions(
            index_t dimension, std::vector< index_t > positions )
        {
            if ( !positions.empty()
                && ( dimension == 0 || dimension > 3
                    || positions.size()
                        != std::size_t { dimension } * values_.size() ) )
            {
                throw CorvaneException { "[LinearSolver::set_positions] ",
                    positions.size(), " coordinates for ", values_.size(),
                    " variables in dimension ", dimension,
                    " (grids of dimension 1 to 3)." };
            }
            positions_dimension_ = positions.empty() ? 0 : dimension;
            positions_ = std::move( positions );
        }

        // The blocks must fit in the variables; for example, block size 3 with 100 vertices needs
        // at least 300 variables. A block size of 0 records no vertices. Points set earlier are
        // cleared, so set_vertex_points must follow this call.
        void set_vertex_blocks( index_t block_size, index_t nb_vertices,
            internal::VertexMesh mesh, bool complex_parts = false )
        {
            if ( block_size > detail::MAX_BLOCK_SIZE
                || std::size_t { block_size } * nb_vertices > values_.size() )
            {
                throw CorvaneException { "[LinearSolver::set_vertex_blocks] ",
                    nb_vertices, " vertices of ", block_size, " variables for ",
                    values_.size(), " variables (at most ",
                    detail::MAX_BLOCK_SIZE, " per vertex)." };
            }
            vertex_points_.clear();
            vertex_blocks_ = { block_size, block_size > 0 ? nb_vertices : 0,
                mesh, complex_parts, {} };
        }

        // The count must equal the vertex count declared by set_vertex_blocks, or be empty. Both
        // the member and the points field of the blocks are updated.
        void set_vertex_points( std::vector< std::array< double, 3 > > points )
        {
            if ( !points.empty()
                && points.size() != vertex_blocks_.nb_vertices )
            {
                throw CorvaneException { "[LinearSolver::set_vertex_points] ",
                    points.size(), " points for ", vertex_blocks_.nb_vertices,
                    " vertices (declare the vertices first)." };
            }
            vertex_points_ = std::move( points );
            vertex_blocks_.points = vertex_points_;
        }

        [[nodiscard]] const internal::LinearSolverReport& report() const
        {
            return report_;
        }

        // Builds, without changing the solver, the matrix-free forms of the normal equations. It
        // always builds the assembled form. With a stencil it also builds the stencil form and,
        // when the positions coarsen, the first coarse operator of each. It throws if stencil rows
        // are set but do not fit the positions.
        [[nodiscard]] detail::NormalEquationsForms normal_equations_forms()
            const
        {
            const auto size = static_cast< index_t >( values_.size() );
            detail::NormalEquationsForms forms;
            auto stencil = stencil_.masks.empty()
                ? std::nullopt
                : detail::StencilNormalMatrix::create(
                    positions_dimension_, positions_, stencil_ );
            if ( !stencil_.masks.empty() && !stencil )
            {
                throw CorvaneException { "[LinearSolver::forms] The stencil "
                                         "rows do not fit the positions." };
            }
            // The coefficients and the right-hand side are copied so that the stencil rows can be
            // appended without touching the solver's own rows.
            detail::CoefficientStore coefficients;
            coefficients_.for_each( [&]( const Coefficient& coefficient )
                { coefficients.add( coefficient ); } );
            auto rhs = rhs_;
            if ( stencil )
            {
                // The stencil rows are numbered from the end of the existing rows; end is the
                // first row after them, and their right-hand side entries are zero.
                const auto end = stencil->for_each_stencil_coefficient(
                    static_cast< index_t >( rhs.size() ),
                    [&]( index_t row, index_t column, double value )
                    { coefficients.add( { row, column, value } ); } );
                rhs.resize( end, 0. );
            }
            const auto normal = detail::assemble_normal_equations(
                coefficients, std::move( rhs ), values_, locked_ );
            auto full = std::make_shared< detail::SparseRows >(
                detail::full_normal_matrix( normal ) );
            auto& assembled = forms.assembled;
            // These arrays are indexed by variable, not by unknown; locked or unused variables
            // keep 0 in every array.
            assembled.unknowns.assign( size, 0 );
            assembled.rhs.assign( size, 0. );
            assembled.diagonal.assign( size, 0. );
            assembled.absolute_row_sums.assign( size, 0. );
            const auto variables = std::make_shared< std::vector< index_t > >(
                normal.variables );
            // For each unknown row, entries on the diagonal column add to diagonal, and every
            // entry's absolute value adds to the row sum. For example, a row 4, -1, -1 gives
            // diagonal 4 and row sum 6.
            for ( index_t u = 0; u < normal.nb_unknowns; u++ )
            {
                const auto v = normal.variables[u];
                assembled.unknowns[v] = 1;
                assembled.rhs[v] = normal.rhs[u];
                for ( auto p = full->row_starts[u]; p < full->row_starts[u + 1];
                      p++ )
                {
                    if ( full->columns[p] == u )
                    {
                        assembled.diagonal[v] += full->values[p];
                    }
                    assembled.absolute_row_sums[v] += std::abs( full->values[p] );
                }
            }
            // Gathers the unknowns from a full-length x, multiplies them by the assembled matrix,
            // and scatters the result. Every other entry of y becomes 0, so y needs at least size
            // entries. The shared pointers keep the matrix and the mapping alive in the closure
            // after this function returns.
            assembled.multiply = [full, variables, size](
                                     std::span< const double > x,
                                     std::span< double > y )
            {
                std::vector< double > packed( variables->size() );
                std::vector< double > product( variables->size() );
                for ( std::size_t u = 0; u < variables->size(); u++ )
                {
                    packed[u] = x[( *variables )[u]];
                }
                full->multiply( packed, product );
                std::fill( y.begin(), y.begin() + size, 0. );
                for ( std::size_t u = 0; u < variables->size(); u++ )
                {
                    y[( *variables )[u]] = product[u];
                }
            };
            // The assembled matrix is already stored, so its stored product is the same operator.
            assembled.multiply_stored = assembled.multiply;
            if ( !stencil )
            {
                return forms;
            }

            auto& form = forms.stencil;
            // The stencil form's right-hand side is built from the solver's own coefficients and
            // rows, not from the copy with the stencil rows appended.
            stencil->set_system(
                coefficients_, rhs_, values_, locked_, form.rhs );
            // An unknown here is a variable the stencil marks active, which may differ from the
            // assembled form's unknowns.
            form.unknowns.resize( size );
            for ( index_t v = 0; v < size; v++ )
            {
                form.unknowns[v] = stencil->is_active( v ) ? 1 : 0;
            }
            form.diagonal = stencil->diagonal();
            form.absolute_row_sums = stencil->absolute_row_sums();
            // Every stencil row is emitted with its diagonal value halved before symmetrised
            // builds the stored symmetric matrix from the rows.
            const auto half = detail::build_sparse_rows( size, size,
                [&]( index_t v, detail::RowEmitter emit )
                {
                    stencil->for_each_in_row( v,
                        [&]( index_t column, double value )
                        { emit( column, column == v ? 0.5 * value : value ); } );
                } );
            auto stored = std::make_shared< detail::SymmetricRows >(
                detail::symmetrised( half ) );
            // The stencil is moved into a shared matrix so the closure can own it; the optional is
            // not used again.
            auto matrix = std::make_shared< detail::StencilNormalMatrix >(
                std::move( *stencil ) );
            form.multiply
                = [matrix]( std::span< const double > x, std::span< double > y )
            { matrix->multiply( x, y ); };
            form.multiply_stored
                = [stored]( std::span< const double > x, std::span< double > y )
            { stored->multiply( x, y ); };

            // The first coarse operator, Pᵀ A P for the spline coarsening of
            // the positions: from the assembled matrix through the transfer,
            // and as the multigrid forms it from the stencil.
            std::vector< std::int32_t > grid_positions(
                positions_.begin(), positions_.end() );
            // The grid positions are narrowed to 32 bits for the coarsening. Without a coarse
            // level, the forms are returned with no coarse operators and nb_coarse_nodes
            // unchanged.
            auto coarse_positions = detail::quadratic_spline_coarsening(
                positions_dimension_, grid_positions );
            if ( !coarse_positions )
            {
                return forms;
            }
            auto transfer = detail::SplineTransfer::create(
                positions_dimension_, grid_positions, *coarse_positions );
            auto coarse = transfer
                ? detail::lattice_stencil_galerkin_product( *matrix,
                    positions_dimension_, *transfer, *coarse_positions )
                : std::nullopt;
            if ( !coarse )
            {
                return forms;
            }
            forms.nb_coarse_nodes = transfer->nb_coarse();
            const auto shared_transfer
                = std::make_shared< detail::SplineTransfer >(
                    std::move( *transfer ) );
            const auto shared_coarse = std::make_shared< detail::LatticeRows >(
                std::move( *coarse ) );
            // Pᵀ A P is applied without being formed: x is prolonged to the fine grid, multiplied
            // by the assembled operator, and restricted back. The closure holds its own copy of
            // the assembled product.
            assembled.multiply_coarse
                = [shared_transfer, product = assembled.multiply](
                      std::span< const double > x, std::span< double > y )
            {
                std::vector< double > fine( shared_transfer->nb_fine() );
                std::vector< double > image( fine.size() );
                shared_transfer->prolong( x, fine );
                product( fine, image );
                shared_transfer->restrict_to( image, y );
            };
            // The stencil's coarse operator is the explicit lattice Galerkin product computed
            // above, so the two coarse products can be compared on the same input.
            form.multiply_coarse = [shared_coarse]( std::span< const double > x,
                                       std::span< double > y )
            { shared_coarse->multiply( x, y ); };
            return forms;
        }

        // Expects one mask per variable; an empty set of masks removes the stencil.
        void set_stencil( internal::GridStencilRows rows )
        {
            if ( !rows.masks.empty() && rows.masks.size() != values_.size() )
            {
                throw CorvaneException { "[LinearSolver::set_grid_stencil] ",
                    rows.masks.size(), " stencil masks for ", values_.size(),
                    " variables." };
            }
            stencil_ = std::move( rows );
        }

    private:
        // Large grid systems are solved on the stencil; the others get the
        // stencil rows as coefficient rows after theirs, and nothing. The
        // stencil rows are consumed either way.
        std::optional< bool > solve_stencil_rows( const Stopwatch& stopwatch )
        {
            // The stencil rows are moved out and the member is reset at once, so they are consumed
            // even when this throws.
            auto matrix = detail::StencilNormalMatrix::create(
                positions_dimension_, positions_, std::move( stencil_ ) );
            stencil_ = {};
            if ( !matrix )
            {
                throw CorvaneException { "[LinearSolver::solve] The stencil "
                                         "rows do not fit the grid positions "
                                         "of the variables." };
            }
            // The variable count is checked first so that set_system runs only when the threshold
            // can be reached. The actual unknown count, with locked variables excluded, is checked
            // after. For example, with a threshold of 10000, 12000 variables of which 3000 are
            // locked give 9000 unknowns, so the report is reset and the rows go to the ordinary
            // path.
            if ( settings_.method != internal::LinearSolverMethod::cholesky
                && values_.size() >= settings_.multigrid_min_unknowns )
            {
                std::vector< double > normal_rhs;
                report_.nb_unknowns = matrix->set_system(
                    coefficients_, rhs_, values_, locked_, normal_rhs );
                if ( report_.nb_unknowns >= settings_.multigrid_min_unknowns )
                {
                    // The stencil path consumes the ordinary rows too, so the next solve needs a
                    // new system from create_system.
                    coefficients_.clear();
                    rhs_ = {};
                    report_.nb_normal_nonzeros = matrix->nb_entries();
                    report_.normal_equations_on_grid = true;
                    report_.normal_equations_seconds = stopwatch.seconds();
                    const Stopwatch solve_stopwatch;
                    const auto status = detail::solve_on_stencil(
                        std::move( *matrix ), normal_rhs, positions_dimension_,
                        positions_, values_, settings_, report_,
                        kept_multigrid_ );
                    report_.numeric_seconds = solve_stopwatch.seconds();
                    report_.success = status == detail::SolveStatus::succeeded;
                    if ( status == detail::SolveStatus::not_converged )
                    {
                        Logger::warn( "[LinearSolver::solve] Conjugate "
                                      "gradients did not converge in ",
                            report_.iterations, " iterations." );
                    }
                    Logger::debug( "[LinearSolver::solve] ",
                        report_.nb_unknowns, " unknowns on a stencil, ",
                        report_.iterations, " iterations, relative residual ",
                        report_.relative_residual );
                    return report_.success;
                }
                report_ = {};
            }
            // The stencil rows follow the existing rows. For example, with 50 rows and 30 stencil
            // rows, they take rows 50 to 79, end is 80, and the right-hand side grows with zeros
            // to 80.
            const auto first_row = static_cast< index_t >( rhs_.size() );
            const auto end = matrix->for_each_stencil_coefficient( first_row,
                [&]( index_t row, index_t column, double value )
                { coefficients_.add( { row, column, value } ); } );
            rhs_.resize( end, 0. );
            return std::nullopt;
        }

        // The factorisation when it is worth trying and succeeds,
        // preconditioned conjugate gradients otherwise.
        bool solve_normal_equations( detail::NormalEquations& normal,
            const std::vector< double >& diagonal, std::vector< double >& x )
        {
            using detail::SolveStatus;
            // too_large is the status the preconditioner choice sees when no factorisation was
            // attempted, which rules out incomplete Cholesky in that case.
            auto status = SolveStatus::too_large;
            if ( factorise_first( normal ) )
            {
                internal::report_solve_progress( { "factorisation" } );
                // The second argument is true only under the automatic method.
                detail::CholeskySolver cholesky { settings_,
                    settings_.method == internal::LinearSolverMethod::automatic,
                    vertex_blocks_ };
                status = set_up_and_solve( cholesky, normal, diagonal, x );
                if ( status == SolveStatus::succeeded )
                {
                    return true;
                }
                // Statuses other than failed, such as the two too_large ones, fall through to
                // conjugate gradients without a warning.
                if ( status == SolveStatus::failed )
                {
                    Logger::warn( "[LinearSolver::solve] Cholesky "
                                  "factorisation failed, falling back to "
                                  "conjugate gradients." );
                }
            }
            internal::report_solve_progress( { "preconditioner set-up" } );
            const auto preconditioner
                = iteration_preconditioner( normal.nb_unknowns, status );
            const auto iterations = detail::conjugate_gradient_solver(
                settings_, preconditioner, positions_dimension_,
                unknown_positions( normal, preconditioner ), vertex_blocks_ );
            status = set_up_and_solve( *iterations, normal, diagonal, x );
            if ( status == SolveStatus::not_converged )
            {
                Logger::warn( "[LinearSolver::solve] Conjugate gradients did "
                              "not converge in ",
                    report_.iterations, " iterations." );
            }
            return status == SolveStatus::succeeded;
        }

        // If setup does not succeed, its status is returned and solve is not called.
        detail::SolveStatus set_up_and_solve( detail::NormalSolver& solver,
            detail::NormalEquations& normal,
            const std::vector< double >& diagonal, std::vector< double >& x )
        {
            const auto status = solver.setup( normal, diagonal, report_ );
            return status == detail::SolveStatus::succeeded
                ? solver.solve( normal, x, report_ )
                : status;
        }

        // The grid positions of the unknowns, for a grid multigrid.
        [[nodiscard]] std::vector< std::int32_t > unknown_positions(
            const detail::NormalEquations& normal,
            detail::CgPreconditioner preconditioner ) const
        {
            // Positions are flattened per unknown in unknown order. For example, in dimension 2
            // the unknowns of variables 5 and 7 take positions_ entries 10, 11, 14 and 15. The
            // result is empty unless grid multigrid is used with known positions.
            std::vector< std::int32_t > positions;
            if ( preconditioner != detail::CgPreconditioner::multigrid
                || positions_dimension_ == 0 )
            {
                return positions;
            }
            positions.reserve(
                std::size_t { normal.nb_unknowns } * positions_dimension_ );
            for ( const auto variable : normal.variables )
            {
                const auto* position = positions_.data()
                    + std::size_t { variable } * positions_dimension_;
                for ( index_t axis = 0; axis < positions_dimension_; axis++ )
                {
                    positions.push_back(
                        static_cast< std::int32_t >( position[axis] ) );
                }
            }
            return positions;
        }

        // Sparse Cholesky is tried first unless it is ruled out: by the
        // settings, or by a large system whose structure is known (grid
        // positions, vertex blocks of a solid: their multigrid levels beat
        // the factorisation) or whose normal matrix is too full to
        // factorise.
        [[nodiscard]] bool factorise_first(
            const detail::NormalEquations& normal ) const
        {
            using Method = internal::LinearSolverMethod;
            // A method set explicitly decides alone: only cholesky factorises, and any other
            // method goes straight to conjugate gradients.
            if ( settings_.method != Method::automatic )
            {
                return settings_.method == Method::cholesky;
            }
            if ( normal.nb_unknowns < settings_.multigrid_min_unknowns )
            {
                return true;
            }
            const auto structured = positions_dimension_ > 0
                || ( vertex_blocks_.block_size > 0
                    && vertex_blocks_.mesh == internal::VertexMesh::solid );
            // With direct_max_entries_per_unknown at 50, 200000 unknowns storing 12 million
            // entries exceed the 10 million allowed, so the factorisation is skipped, provided the
            // unknown count also reaches direct_max_unknowns.
            const auto dense_and_large
                = normal.nb_unknowns >= settings_.direct_max_unknowns
                && static_cast< double >( normal.values.size() )
                    > settings_.direct_max_entries_per_unknown
                        * normal.nb_unknowns;
            return !structured && !dense_and_large;
        }

        // Conjugate gradients are preconditioned by multigrid on large
        // systems (on the grid or the vertices when known), by incomplete
        // Cholesky where the factor was too large although its fronts were
        // small (a big planar system, like a fine 2D grid), and by the
        // diagonal otherwise.
        [[nodiscard]] detail::CgPreconditioner iteration_preconditioner(
            index_t nb_unknowns, detail::SolveStatus cholesky_status ) const
        {
            using Preconditioner = detail::CgPreconditioner;
            if ( nb_unknowns >= settings_.multigrid_min_unknowns )
            {
                // Vertex multigrid is chosen only when vertex blocks are set and grid positions
                // are not; grid positions take precedence.
                return vertex_blocks_.block_size > 0
                        && positions_dimension_ == 0
                    ? Preconditioner::vertex_multigrid
                    : Preconditioner::multigrid;
            }
            return cholesky_status
                    == detail::SolveStatus::too_large_small_fronts
                ? Preconditioner::incomplete_cholesky
                : Preconditioner::jacobi;
        }

        // Unknown count from which the system surely goes to grid
        // multigrid, which needs no sorted normal matrix.
        [[nodiscard]] index_t unsorted_from() const
        {
            using Method = internal::LinearSolverMethod;
            if ( positions_dimension_ == 0
                || settings_.method == Method::cholesky )
            {
                // NO_ID is returned when grid multigrid is not certain, which is whenever there
                // are no positions or Cholesky is forced.
                return NO_ID;
            }
            return settings_.multigrid_min_unknowns;
        }

        [[nodiscard]] static const char* method_name(
            internal::LinearSolverMethod method )
        {
            // Every method other than cholesky, automatic included, is logged as conjugate
            // gradients.
            return method == internal::LinearSolverMethod::cholesky
                ? "Cholesky"
                : "conjugate gradients";
        }

        // Plain arrays that never reallocate after construction, so that
        // threads may set and read distinct variables at once.
        std::vector< double > values_;
        // Bytes rather than std::vector<bool>, whose packed bits would make writes to neighbouring
        // flags from different threads conflict.
        std::vector< std::uint8_t > locked_;
        detail::CoefficientStore coefficients_;
        // Row count of the system; solve empties it, so it must be rebuilt before the next solve.
        std::vector< double > rhs_;
        internal::LinearSolverSettings settings_;
        internal::LinearSolverReport report_;
        // 0 means no grid positions; otherwise from 1 to 3, as set_positions enforces.
        index_t positions_dimension_ { 0 };
        std::vector< index_t > positions_;
        detail::VertexBlocks vertex_blocks_;
        std::vector< std::array< double, 3 > > vertex_points_;
        // Consumed by each solve, so a stencil applies to one solve only.
        internal::GridStencilRows stencil_;
        // Owned by the solver and passed to every stencil solve, so it outlives any single call.
        std::unique_ptr< detail::MultigridPreconditioner > kept_multigrid_;
    };

    LinearSolver::LinearSolver( index_t nb_variables )
        : impl_ { std::make_unique< Impl >( nb_variables ) }
    {
    }

    LinearSolver::~LinearSolver() = default;
    // A moved-from solver has a null impl_, so only assignment or destruction is valid on it
    // afterwards.
    LinearSolver::LinearSolver( LinearSolver&& ) noexcept = default;
    LinearSolver& LinearSolver::operator=( LinearSolver&& ) noexcept = default;

    void LinearSolver::set_variable( index_t index, double value )
    {
        impl_->set_variable( index, value );
    }

    void LinearSolver::lock_variable( index_t index )
    {
        impl_->lock_variable( index );
    }

    bool LinearSolver::is_variable_locked( index_t index ) const
    {
        return impl_->is_variable_locked( index );
    }

    void LinearSolver::create_system( index_t nb_rows )
    {
        impl_->create_system( nb_rows );
    }

    void LinearSolver::add_coefficient( const Coefficient& coefficient )
    {
        impl_->add_coefficient( coefficient );
    }

    // Convenience form that builds the coefficient from its row, column and value.
    void LinearSolver::add_coefficient(
        index_t row, index_t column, double value )
    {
        impl_->add_coefficient( { row, column, value } );
    }

    void LinearSolver::add_rhs( index_t row, double value )
    {
        impl_->add_rhs( row, value );
    }

    void LinearSolver::resize_nb_rows( index_t nb_rows )
    {
        impl_->resize_nb_rows( nb_rows );
    }

    bool LinearSolver::solve()
    {
        return impl_->solve();
    }

    double LinearSolver::variable( index_t index ) const
    {
        return impl_->variable( index );
    }

    namespace detail
    {
        // Gives the detail and internal functions access to impl_, so the settings, positions,
        // blocks and reports stay off the public interface.
        struct LinearSolverAccess
        {
            static LinearSolver::Impl& impl( LinearSolver& solver )
            {
                return *solver.impl_;
            }

            static const LinearSolver::Impl& impl( const LinearSolver& solver )
            {
                return *solver.impl_;
            }
        };

        // Returns a copy that leaves out coefficients on rows beyond the current right-hand side.
        LinearSolverSystem linear_solver_system( const LinearSolver& solver )
        {
            return LinearSolverAccess::impl( solver ).system();
        }

        NormalEquationsForms linear_solver_normal_equations_forms(
            const LinearSolver& solver )
        {
            return LinearSolverAccess::impl( solver ).normal_equations_forms();
        }
    } // namespace detail

    namespace internal
    {
        using detail::LinearSolverAccess;

        void set_linear_solver_settings(
            LinearSolver& solver, const LinearSolverSettings& settings )
        {
            LinearSolverAccess::impl( solver ).set_settings( settings );
        }

        const LinearSolverReport& linear_solver_report(
            const LinearSolver& solver )
        {
            return LinearSolverAccess::impl( solver ).report();
        }

        void set_linear_solver_grid_positions( LinearSolver& solver,
            index_t dimension, std::vector< index_t > positions )
        {
            LinearSolverAccess::impl( solver ).set_positions(
                dimension, std::move( positions ) );
        }

        void set_linear_solver_vertex_blocks( LinearSolver& solver,
            index_t block_size, index_t nb_vertices, VertexMesh mesh )
        {
            LinearSolverAccess::impl( solver ).set_vertex_blocks(
                block_size, nb_vertices, mesh );
        }

        void set_linear_solver_complex_vertices(
            LinearSolver& solver, index_t nb_vertices )
        {
            // Each vertex carries two variables as complex parts on a surface mesh; like any call
            // to set_vertex_blocks, this clears vertex points set earlier.
            LinearSolverAccess::impl( solver ).set_vertex_blocks(
                2, nb_vertices, VertexMesh::surface, true );
        }

        void set_linear_solver_vertex_points( LinearSolver& solver,
            std::vector< std::array< double, 3 > > points )
        {
            LinearSolverAccess::impl( solver ).set_vertex_points(
                std::move( points ) );
        }

        void set_linear_solver_grid_stencil(
            LinearSolver& solver, GridStencilRows rows )
        {
            LinearSolverAccess::impl( solver ).set_stencil( std::move( rows ) );
        }

        void add_linear_solver_coefficient_blocks( LinearSolver& solver,
            std::vector< std::vector< LinearSolver::Coefficient > > blocks )
        {
            LinearSolverAccess::impl( solver ).add_coefficient_blocks(
                std::move( blocks ) );
        }
    } // namespace internal
} // namespace quarn
