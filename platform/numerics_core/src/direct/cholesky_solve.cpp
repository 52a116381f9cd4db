#include "direct/cholesky_solve.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <cholmod.h>

#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "assembly/normal_equations.hpp"
#include "direct/cholmod_call_scope.hpp"
#include "direct/coordinate_dissection.hpp"
#include "direct/hermitian_form.hpp"
#include "direct/regularization.hpp"
#include "direct/split_factorization.hpp"
#include "direct/vertex_graph.hpp"

namespace
{
    using quarn::detail::NormalEquations;

    class CholmodCommon
    {
    public:
        CholmodCommon()
        {
            cholmod_start( &common_ );
            // Failures are reported through the status, never printed.
            common_.print = 0;
        }
        ~CholmodCommon()
        {
            cholmod_finish( &common_ );
        }
        CholmodCommon( const CholmodCommon& ) = delete;
        CholmodCommon& operator=( const CholmodCommon& ) = delete;

        cholmod_common* get()
        {
            return &common_;
        }

    private:
        cholmod_common common_ {};
    };

    // A symmetric matrix given by its lower half, compressed by column with
    // sorted rows, as CHOLMOD reads it: no copy. Without values, its
    // pattern only.
    cholmod_sparse lower_view( std::vector< int >& column_starts,
        std::vector< int >& row_indices, double* values,
        int xtype = CHOLMOD_REAL )
    {
        cholmod_sparse matrix {};
        matrix.nrow = column_starts.size() - 1;
        matrix.ncol = matrix.nrow;
        matrix.nzmax = row_indices.size();
        matrix.p = column_starts.data();
        matrix.i = row_indices.data();
        matrix.x = values;
        matrix.stype = -1;
        matrix.itype = CHOLMOD_INT;
        matrix.xtype = values != nullptr ? xtype : CHOLMOD_PATTERN;
        matrix.dtype = CHOLMOD_DOUBLE;
        matrix.sorted = 1;
        matrix.packed = 1;
        return matrix;
    }

    // A view of the normal matrix: CHOLMOD reads our arrays, no copy.
    cholmod_sparse view( NormalEquations& normal )
    {
        return lower_view(
            normal.column_starts, normal.row_indices, normal.values.data() );
    }

    // H: CHOLMOD reads the Hermitian matrix's interleaved values in place.
    cholmod_sparse view( quarn::detail::HermitianForm& hermitian )
    {
        return lower_view( hermitian.column_starts, hermitian.row_indices,
            hermitian.values.data(), CHOLMOD_COMPLEX );
    }

    std::size_t factor_bytes(
        const cholmod_factor& factor, double nb_nonzeros, bool complex )
    {
        const auto value_bytes = ( complex ? 2 : 1 ) * sizeof( double );
        if ( factor.is_super != 0 )
        {
            return factor.xsize * value_bytes + factor.ssize * sizeof( int );
        }
        return static_cast< std::size_t >( nb_nonzeros
            * static_cast< double >( value_bytes + sizeof( int ) ) );
    }

    struct FactorDeleter
    {
        cholmod_common* common;
        void operator()( cholmod_factor* factor ) const
        {
            cholmod_free_factor( &factor, common );
        }
    };

    struct DenseDeleter
    {
        cholmod_common* common;
        void operator()( cholmod_dense* dense ) const
        {
            cholmod_free_dense( &dense, common );
        }
    };

    // Residual of the unregularised normal equations, with the normal
    // matrix holding (1 + relative) times its diagonal.
    void unregularised_residual( const NormalEquations& normal,
        std::span< const double > diagonal, double relative,
        std::span< const double > x, std::span< double > residual )
    {
        normal.multiply( x, residual );
        for ( quarn::index_t unknown = 0; unknown < normal.nb_unknowns;
              unknown++ )
        {
            const auto scale = diagonal[unknown] > 0 ? diagonal[unknown] : 1.;
            residual[unknown] = normal.rhs[unknown] - residual[unknown]
                + relative * scale * x[unknown];
        }
    }

    double norm( std::span< const double > values )
    {
        double sum { 0 };
        for ( const auto value : values )
        {
            sum += value * value;
        }
        return std::sqrt( sum );
    }

    // Solves with the factor: rhs to solution, false on failure.
    using FactorSolve = std::function< bool(
        std::span< const double >, std::span< double > ) >;

    // Iterative refinement with the regularised factor against the
    // unregularised system: each step divides the bias of the
    // regularisation by about relative / (smallest relative eigenvalue), so
    // that ill-conditioned but well-posed systems (a fine grid's smoothest
    // modes) get their exact least-squares solution. Directions with no
    // equation are left untouched by the corrections.
    void refine( const NormalEquations& normal,
        std::span< const double > diagonal, double relative,
        const FactorSolve& solve_factor, std::span< double > x )
    {
        constexpr int MAX_STEPS = 3;
        constexpr double ENOUGH_PROGRESS = 0.5;
        std::vector< double > residual( normal.nb_unknowns );
        unregularised_residual( normal, diagonal, relative, x, residual );
        auto residual_norm = norm( residual );
        std::vector< double > candidate( normal.nb_unknowns );
        std::vector< double > delta( normal.nb_unknowns );
        for ( int step = 0; step < MAX_STEPS && residual_norm > 0; step++ )
        {
            if ( !solve_factor( residual, delta ) )
            {
                return;
            }
            for ( quarn::index_t unknown = 0; unknown < normal.nb_unknowns;
                  unknown++ )
            {
                candidate[unknown] = x[unknown] + delta[unknown];
            }
            unregularised_residual(
                normal, diagonal, relative, candidate, residual );
            const auto candidate_norm = norm( residual );
            if ( !( candidate_norm < residual_norm ) )
            {
                return;
            }
            std::copy( candidate.begin(), candidate.end(), x.begin() );
            const auto progress = candidate_norm / residual_norm;
            residual_norm = candidate_norm;
            if ( progress > ENOUGH_PROGRESS )
            {
                return;
            }
        }
    }

    using FactorPointer = std::unique_ptr< cholmod_factor, FactorDeleter >;

    // How much the minimum-degree estimates exceed the nested-dissection
    // ones at most (measured on grids).
    constexpr double MINIMUM_DEGREE_MEMORY_SLACK = 2;
    constexpr double MINIMUM_DEGREE_FLOPS_SLACK = 4;
    // Operations per factor entry beyond which nested dissection is tried.
    constexpr double LARGE_FRONTS = 200;
    // Complex unknowns from which a Hermitian system with points is split in
    // two halves factorised concurrently: below, the dense separator's
    // share of the work would outweigh the gain.
    constexpr int SPLIT_FROM = 20000;

    struct Analysis
    {
        FactorPointer factor;
        double nb_nonzeros { 0 };
        double flops { 0 };
        std::size_t bytes { 0 };
    };

    // A view of the vertex graph's pattern for CHOLMOD's orderings.
    cholmod_sparse view( quarn::detail::VertexGraph& graph )
    {
        return lower_view( graph.column_starts, graph.row_indices, nullptr );
    }

    enum struct Ordering
    {
        minimum_degree,
        dissection
    };

    using NodePoints = std::span< const std::array< double, 3 > >;

    // Nested dissection by coordinates of a pattern given by its lower half.
    quarn::detail::CoordinateDissection dissect(
        const cholmod_sparse& pattern, NodePoints points )
    {
        const std::span< const int > column_starts {
            static_cast< const int* >( pattern.p ), pattern.ncol + 1
        };
        const std::span< const int > row_indices { static_cast< const int* >(
                                                       pattern.i ),
            static_cast< std::size_t >( column_starts.back() ) };
        return quarn::detail::dissect_by_coordinates(
            column_starts, row_indices, points );
    }

    // Fill-reducing order of a symmetric pattern given by its lower half:
    // minimum degree, or nested dissection, along the nodes' points when
    // they are known (each part then in constrained minimum-degree order),
    // by graph partitioning otherwise. Empty when CHOLMOD fails.
    std::vector< int > fill_reducing_order( cholmod_sparse pattern,
        Ordering ordering, NodePoints points, CholmodCommon& common )
    {
        pattern.xtype = CHOLMOD_PATTERN;
        pattern.x = nullptr;
        std::vector< int > order( pattern.nrow );
        int ordered { 0 };
        if ( ordering == Ordering::minimum_degree )
        {
            ordered = cholmod_amd(
                &pattern, nullptr, 0, order.data(), common.get() );
        }
        else if ( points.empty() )
        {
            ordered = cholmod_metis(
                &pattern, nullptr, 0, 1, order.data(), common.get() );
        }
        else
        {
            auto dissection = dissect( pattern, points );
            ordered = cholmod_camd( &pattern, nullptr, 0,
                dissection.part.data(), order.data(), common.get() );
        }
        if ( ordered == 0 )
        {
            return {};
        }
        return order;
    }

    // The symbolic factorisation with a fill-reducing order of the
    // unknowns, or of the vertices when their graph is given.
    Analysis analyze( cholmod_sparse& matrix, CholmodCommon& common,
        Ordering ordering, quarn::detail::VertexGraph* graph,
        NodePoints points )
    {
        Analysis analysis;
        auto order = graph == nullptr
            ? fill_reducing_order( matrix, ordering, points, common )
            : graph->expand( fill_reducing_order(
                view( *graph ), ordering, points, common ) );
        if ( order.empty() )
        {
            return analysis;
        }
        auto* parameters = common.get();
        parameters->nmethods = 1;
        parameters->method[0].ordering = CHOLMOD_GIVEN;
        analysis.factor = FactorPointer {
            cholmod_analyze_p( &matrix, order.data(), nullptr, 0, parameters ),
            { parameters }
        };
        if ( analysis.factor )
        {
            analysis.nb_nonzeros = parameters->lnz;
            // CHOLMOD counts real operations on the pattern; a complex
            // multiply-add is four of them.
            const auto complex = matrix.xtype == CHOLMOD_COMPLEX;
            analysis.flops = ( complex ? 4 : 1 ) * parameters->fl;
            analysis.bytes
                = factor_bytes( *analysis.factor, parameters->lnz, complex );
        }
        return analysis;
    }

    // The point of each node of the ordered pattern, or none when a node is
    // no vertex or the vertices have no points.
    std::vector< std::array< double, 3 > > node_points(
        const NormalEquations& normal,
        const quarn::detail::VertexBlocks& blocks, int nb_nodes,
        const std::function< int( quarn::index_t ) >& node_of )
    {
        if ( blocks.points.empty() )
        {
            return {};
        }
        std::vector< std::array< double, 3 > > points( nb_nodes );
        std::vector< bool > placed( nb_nodes, false );
        for ( quarn::index_t unknown = 0; unknown < normal.nb_unknowns;
              unknown++ )
        {
            const auto vertex = blocks.vertex( normal.variables[unknown] );
            if ( vertex == quarn::NO_ID )
            {
                return {};
            }
            const auto node = node_of( unknown );
            points[node] = blocks.points[vertex];
            placed[node] = true;
        }
        if ( std::find( placed.begin(), placed.end(), false ) != placed.end() )
        {
            return {};
        }
        return points;
    }
} // namespace

namespace quarn::detail
{
    class CholeskySolver::Impl
    {
    public:
        Impl( const internal::LinearSolverSettings& settings,
            bool enforce_budget, VertexBlocks vertex_blocks )
            : settings_( settings )
            , enforce_budget_( enforce_budget )
            , vertex_blocks_( vertex_blocks )
        {
        }

        SolveStatus setup( NormalEquations& normal,
            std::span< const double > diagonal,
            internal::LinearSolverReport& report )
        {
            report.method = internal::LinearSolverMethod::cholesky;
            diagonal_ = diagonal;
            if ( vertex_blocks_.complex_parts )
            {
                hermitian_
                    = HermitianForm::pair_unknowns( normal, vertex_blocks_ );
                if ( hermitian_ && !hermitian_->fill_values( normal ) )
                {
                    hermitian_.reset();
                }
            }
            auto matrix = hermitian_ ? view( *hermitian_ ) : view( normal );
            // H's graph is the vertex graph already.
            std::optional< VertexGraph > graph;
            if ( !hermitian_ && vertex_blocks_.block_size > 1 )
            {
                graph = vertex_graph( normal, vertex_blocks_ );
            }
            auto* graph_pointer = graph ? &*graph : nullptr;
            const auto points = hermitian_
                ? node_points( normal, vertex_blocks_,
                    hermitian_->nb_complex_unknowns(),
                    []( index_t unknown ) { return unknown / 2; } )
                : graph
                ? node_points( normal, vertex_blocks_, graph->nb_nodes(),
                    [&graph]( index_t unknown )
                    { return graph->node_of[unknown]; } )
                : std::vector< std::array< double, 3 > > {};
            const auto analysis_start = std::chrono::steady_clock::now();
            const auto nb_unknowns
                = static_cast< double >( normal.nb_unknowns );
            const auto flops_limit = settings_.factor_flops_ratio * nb_unknowns
                * std::sqrt( nb_unknowns );
            const auto memory_limit
                = static_cast< double >( settings_.factor_memory_budget );
            const auto beyond_budgets
                = [&]( const Analysis& analysis, double memory_slack,
                      double flops_slack )
            {
                return enforce_budget_
                    && ( static_cast< double >( analysis.bytes )
                            > memory_slack * memory_limit
                        || analysis.flops > flops_slack * flops_limit );
            };
            const auto too_large
                = [&]( const Analysis& analysis, double flops_slack )
            {
                return analysis.flops <= flops_slack * flops_limit
                    ? SolveStatus::too_large_small_fronts
                    : SolveStatus::too_large;
            };
            // A large surface system with points goes to the split
            // factorisation. Otherwise minimum degree, quick to compute, or
            // nested dissection, which costs more but pays off when the
            // fronts are large (a fine 2D grid). The former's estimates
            // exceed the latter's by up to the slacks, within which the
            // latter is worth computing.
            if ( hermitian_ && !points.empty()
                && hermitian_->nb_complex_unknowns() >= SPLIT_FROM )
            {
                split_ = SplitFactorization::analyze(
                    matrix, dissect( matrix, points ) );
            }
            Analysis analysis;
            auto status = SolveStatus::succeeded;
            if ( split_ )
            {
                analysis = { nullptr, split_->nb_nonzeros(), split_->flops(),
                    split_->bytes() };
            }
            else
            {
                analysis = analyze( matrix, common_, Ordering::minimum_degree,
                    graph_pointer, points );
                if ( analysis.factor
                    && beyond_budgets( analysis, MINIMUM_DEGREE_MEMORY_SLACK,
                        MINIMUM_DEGREE_FLOPS_SLACK ) )
                {
                    status = too_large( analysis, MINIMUM_DEGREE_FLOPS_SLACK );
                }
                else if ( analysis.factor
                    && analysis.flops > LARGE_FRONTS * analysis.nb_nonzeros )
                {
                    auto dissection = analyze( matrix, common_,
                        Ordering::dissection, graph_pointer, points );
                    if ( dissection.factor
                        && dissection.flops < analysis.flops )
                    {
                        analysis = std::move( dissection );
                    }
                }
            }
            report.analysis_seconds = std::chrono::duration< double >(
                std::chrono::steady_clock::now() - analysis_start )
                                          .count();
            // The analysis fails when the factor would overflow CHOLMOD's
            // 32-bit indices or memory: far beyond any budget.
            if ( !analysis.factor && !split_ )
            {
                return enforce_budget_ ? SolveStatus::too_large
                                       : SolveStatus::failed;
            }
            report.nb_factor_nonzeros
                = static_cast< std::size_t >( analysis.nb_nonzeros );
            report.factor_flops = analysis.flops;
            if ( status != SolveStatus::succeeded )
            {
                return status;
            }
            if ( beyond_budgets( analysis, 1, 1 ) )
            {
                return too_large( analysis, 1 );
            }
            factor_ = std::move( analysis.factor );
            return factorize( normal, matrix, report );
        }

        SolveStatus solve( NormalEquations& normal, std::span< double > x )
        {
            const auto solve_factor = [this]( std::span< const double > rhs,
                                          std::span< double > solution )
            { return this->solve_factor( rhs, solution ); };
            const auto rhs = regularized_rhs( normal, diagonal_, x, relative_ );
            std::vector< double > solution( normal.nb_unknowns );
            if ( !solve_factor( rhs, solution )
                || !std::all_of( solution.begin(), solution.end(),
                    []( double value ) { return std::isfinite( value ); } ) )
            {
                return SolveStatus::failed;
            }
            std::copy( solution.begin(), solution.end(), x.begin() );
            // Keeps x finite: a correction is taken only if it lowers the
            // residual. Without regularisation there is no bias to remove.
            if ( relative_ > 0 )
            {
                refine( normal, diagonal_, relative_, solve_factor, x );
            }
            return SolveStatus::succeeded;
        }

    private:
        SolveStatus factorize( NormalEquations& normal, cholmod_sparse& matrix,
            internal::LinearSolverReport& report )
        {
            constexpr double ESCALATION = 100;
            constexpr int NB_ATTEMPTS = 4;
            auto relative = settings_.relative_regularization;
            for ( int attempt = 0; attempt < NB_ATTEMPTS; attempt++ )
            {
                regularize_diagonal( normal, diagonal_, relative );
                if ( hermitian_ && !hermitian_->fill_values( normal ) )
                {
                    return SolveStatus::failed;
                }
                report.regularization = relative;
                const auto status = split_ ? split_->factorize( matrix )
                                           : factorize_whole( matrix );
                if ( status == FactorizationStatus::succeeded )
                {
                    relative_ = relative;
                    return SolveStatus::succeeded;
                }
                if ( status == FactorizationStatus::failed )
                {
                    return SolveStatus::failed;
                }
                relative = std::max( relative, 1e-12 ) * ESCALATION;
            }
            return SolveStatus::failed;
        }

        FactorizationStatus factorize_whole( cholmod_sparse& matrix )
        {
            if ( cholmod_factorize( &matrix, factor_.get(), common_.get() ) != 0
                && common_.get()->status == CHOLMOD_OK )
            {
                return FactorizationStatus::succeeded;
            }
            return common_.get()->status == CHOLMOD_NOT_POSDEF
                ? FactorizationStatus::not_positive_definite
                : FactorizationStatus::failed;
        }

        // With the real form's factor, or H's (then over complex vectors).
        bool solve_factor(
            std::span< const double > rhs, std::span< double > solution )
        {
            if ( split_ )
            {
                return split_->solve( rhs, solution );
            }
            // A complex unknown spans two real ones.
            const auto nb_rows = hermitian_ ? rhs.size() / 2 : rhs.size();
            std::unique_ptr< cholmod_dense, DenseDeleter > dense_rhs {
                cholmod_zeros( nb_rows, 1,
                    hermitian_ ? CHOLMOD_COMPLEX : CHOLMOD_REAL,
                    common_.get() ),
                { common_.get() }
            };
            if ( !dense_rhs )
            {
                return false;
            }
            // Complex values are interleaved as the real unknowns come.
            std::copy( rhs.begin(), rhs.end(),
                static_cast< double* >( dense_rhs->x ) );
            const std::unique_ptr< cholmod_dense, DenseDeleter > result {
                cholmod_solve(
                    CHOLMOD_A, factor_.get(), dense_rhs.get(), common_.get() ),
                { common_.get() }
            };
            if ( !result )
            {
                return false;
            }
            const auto* values = static_cast< const double* >( result->x );
            std::copy( values, values + rhs.size(), solution.begin() );
            return true;
        }

        const internal::LinearSolverSettings& settings_;
        bool enforce_budget_;
        VertexBlocks vertex_blocks_;
        // Declared before the factor, whose deleter uses it.
        CholmodCommon common_;
        FactorPointer factor_;
        std::optional< HermitianForm > hermitian_;
        std::optional< SplitFactorization > split_;
        std::span< const double > diagonal_;
        double relative_ { 0 };
    };

    CholeskySolver::CholeskySolver(
        const internal::LinearSolverSettings& settings, bool enforce_budget,
        VertexBlocks vertex_blocks )
        : impl_ { std::make_unique< Impl >(
            settings, enforce_budget, vertex_blocks ) }
    {
    }

    CholeskySolver::~CholeskySolver() = default;

    SolveStatus CholeskySolver::setup( NormalEquations& normal,
        std::span< const double > diagonal,
        internal::LinearSolverReport& report )
    {
        const CholmodCallScope scope;
        return impl_->setup( normal, diagonal, report );
    }

    SolveStatus CholeskySolver::solve( NormalEquations& normal,
        std::span< double > x, internal::LinearSolverReport& /*report*/ )
    {
        const CholmodCallScope scope;
        return impl_->solve( normal, x );
    }
} // namespace quarn::detail
