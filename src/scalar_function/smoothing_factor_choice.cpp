#include "smoothing_factor_choice.hpp"
#include "regular_fdm_core.hpp"
#include "value_point_range.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string_view>
#include <tuple>
#include <vector>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>
#include <quarn/numerics/scalar_function/scalar_function_evaluation.hpp>

namespace
{
    using quarn::index_t;
    using quarn::local_index_t;

    constexpr index_t NB_FOLDS = 5;
    constexpr index_t MIN_VALUE_POINTS = 10;
    // Held-out points that make the error of a factor steady enough to
    // compare factors a step of sqrt( 10 ) apart; dense data reaches them
    // with one fold.
    constexpr index_t MIN_HELD_OUT_POINTS = 1000;
    // Unit-free factor 10^( -step / 2 ): the walk starts at steps 0 and 2 and
    // stays within these.
    constexpr int LOWEST_STEP = -4;
    constexpr int HIGHEST_STEP = 10;
    // Factors a walk usually tries, and the solves of the full grid that the
    // trials may cost together: they set how far the grid is coarsened.
    constexpr double EXPECTED_FACTORS = 4.;
    constexpr double TRIAL_BUDGET = 1.5;
    // The coarsened grid keeps this many cells on its long side, and at
    // least this many cells per value point: on coarser grids the
    // discretisation, not the smoothing, limits the held-out error, and
    // exact sparse data was measured to get a factor ten times too large.
    constexpr index_t MIN_LONG_SIDE_CELLS = 16;
    constexpr double MIN_CELLS_PER_POINT = 16.;
    constexpr std::uint32_t FOLD_SEED = 20261213;
    constexpr double NEGLIGIBLE_ERROR_RATIO = 1e-6;
    constexpr std::string_view TRIAL_ATTRIBUTE = "quarn_smoothing_trial";
    // Relative residual of the trial solves, and the least reduction of the
    // residual a trial makes from the solution of a neighbouring factor.
    // Measured on dense picks, the held-out errors moved by 0.02 % against
    // a tolerance of 1e-6; on sparse points by about 1 %, less than the
    // errors of neighbouring factors differ. The tolerance alone stopped
    // trials on sparse points after one iteration from the previous
    // factor's solution, with errors that hardly depended on the factor.
    constexpr double TRIAL_TOLERANCE = 1e-4;
    constexpr double TRIAL_RESIDUAL_REDUCTION = 1e-2;

    double step_factor( double step )
    {
        return std::pow( 10., -0.5 * step );
    }

    // The fold of each value point: a seeded shuffle dealt out in turn, so
    // that every fold samples the whole data set.
    std::vector< index_t > assign_folds( index_t nb_points )
    {
        std::vector< index_t > order( nb_points );
        std::iota( order.begin(), order.end(), index_t { 0 } );
        std::mt19937 generator { FOLD_SEED };
        // Fisher-Yates by hand: std::shuffle's draws differ between
        // standard libraries.
        for ( index_t i = nb_points - 1; i > 0; --i )
        {
            std::swap( order[i], order[generator() % ( i + 1 )] );
        }
        std::vector< index_t > folds( nb_points );
        for ( index_t rank = 0; rank < nb_points; ++rank )
        {
            folds[order[rank]] = rank % NB_FOLDS;
        }
        return folds;
    }

    template < index_t dimension >
    class CrossValidation
    {
    public:
        CrossValidation( const quarn::ComputationGrid< dimension >& grid,
            const quarn::DataConstraintsManager< dimension >& data,
            const quarn::detail::SmoothingSolveSettings& settings )
        {
            const auto nb_points = data.nb_data_points();
            const auto per_fold
                = std::max< index_t >( nb_points / NB_FOLDS, 1 );
            const auto nb_used = std::min(
                NB_FOLDS, ( MIN_HELD_OUT_POINTS + per_fold - 1 ) / per_fold );
            const auto folds = assign_folds( nb_points );
            negligible_error_ = NEGLIGIBLE_ERROR_RATIO
                * quarn::detail::value_point_range< dimension >( data );
            const auto layout = coarse_layout( grid,
                EXPECTED_FACTORS * static_cast< double >( nb_used ),
                nb_points );
            full_grid_ = layout.first[0] == grid.nb_cells_in_direction( 0 );
            for ( index_t fold = 0; fold < nb_used; ++fold )
            {
                auto& trial = *trials_.emplace_back( std::make_unique< Trial >() );
                trial.grid.emplace(
                    grid.origin(), layout.first, layout.second );
                for ( index_t point = 0; point < nb_points; ++point )
                {
                    const auto& position = data.data_point_position( point );
                    if ( folds[point] == fold )
                    {
                        trial.held_out.push_back( position );
                        trial.values.push_back(
                            data.data_point_value( point ) );
                        trial.weights.push_back(
                            data.data_point_weight( point ) );
                    }
                    else
                    {
                        trial.training.add_data_point( position,
                            data.data_point_value( point ),
                            data.data_point_weight( point ) );
                    }
                }
                for ( index_t datum = 0; datum < data.nb_gradient_data();
                      ++datum )
                {
                    trial.training.add_gradient_data(
                        data.gradient_data_position( datum ),
                        data.gradient_data_value( datum ),
                        data.gradient_data_weight( datum ) );
                }
                for ( index_t datum = 0; datum < data.nb_tangential_data();
                      ++datum )
                {
                    trial.training.add_tangential_data(
                        data.tangential_data_position( datum ),
                        data.tangential_data_direction( datum ),
                        data.tangential_data_weight( datum ) );
                }
                trial.core = std::make_unique<
                    quarn::detail::RegularFDMCore< dimension > >(
                    *trial.grid, trial.training );
                trial.core->set_curvature_weighting(
                    quarn::CurvatureWeighting::unit_free );
                trial.core->set_orientation_data_used(
                    settings.orientation_data_used );
                trial.core->set_gradient_magnitude_used(
                    settings.gradient_magnitude_used );
                auto solver_settings = quarn::internal::LinearSolverSettings {};
                solver_settings.cg_tolerance = TRIAL_TOLERANCE;
                solver_settings.cg_min_residual_reduction
                    = TRIAL_RESIDUAL_REDUCTION;
                // Only the curvature weight changes from trial to trial.
                solver_settings.keep_multigrid_levels = true;
                trial.core->set_solver_settings( solver_settings );
            }
            quarn::Logger::debug( "[FDMCurvatureMinimization] Choosing the "
                                  "smoothing factor on ",
                layout.first[0], " cells along x with ", nb_used, " of ",
                NB_FOLDS, " folds held out" );
        }

        // Differences of errors below this are rounding: a millionth of the
        // values' range (0 when all values are equal).
        [[nodiscard]] double negligible_error() const
        {
            return negligible_error_;
        }

        // Weighted RMS error at the held-out points, infinite when a trial
        // cannot be solved.
        double error( int step )
        {
            if ( const auto known = errors_.find( step );
                 known != errors_.end() )
            {
                return known->second;
            }
            double squared { 0. };
            double weights { 0. };
            for ( auto& owned : trials_ )
            {
                auto& trial = *owned;
                try
                {
                    // From the solution of the nearest step tried: the
                    // closer the factor, the fewer iterations.
                    if ( const auto nearest = nearest_solution( trial, step ) )
                    {
                        trial.core->set_starting_values( *nearest );
                    }
                    trial.core->set_smoothing_factor( step_factor( step ) );
                    trial.core->compute_scalar_function( TRIAL_ATTRIBUTE );
                    quarn::Logger::debug( "[FDMCurvatureMinimization] Trial "
                                          "of smoothing factor ",
                        step_factor( step ), ": ",
                        trial.core->solver_report().iterations,
                        " iterations" );
                }
                catch ( const quarn::CorvaneException& failure )
                {
                    quarn::Logger::debug( "[FDMCurvatureMinimization] Trial "
                                          "of smoothing factor ",
                        step_factor( step ), " failed: ", failure.what() );
                    return errors_[step]
                        = std::numeric_limits< double >::infinity();
                }
                auto& solution = trial.solutions[step];
                solution.resize( trial.grid->nb_value_nodes() );
                for ( index_t node = 0; node < trial.grid->nb_value_nodes();
                      ++node )
                {
                    solution[node] = trial.grid->get_node_value( node );
                }
                const auto fitted = quarn::evaluate< dimension >(
                    *trial.grid, trial.held_out )
                                        .values;
                for ( std::size_t point = 0; point < fitted.size(); ++point )
                {
                    if ( std::isnan( fitted[point] ) )
                    {
                        continue;
                    }
                    const auto weight = trial.weights[point];
                    const auto misfit = fitted[point] - trial.values[point];
                    squared += weight * weight * misfit * misfit;
                    weights += weight * weight;
                }
            }
            const auto result = weights > 0.
                ? std::sqrt( squared / weights )
                : std::numeric_limits< double >::infinity();
            quarn::Logger::debug( "[FDMCurvatureMinimization] Smoothing "
                                  "factor ",
                step_factor( step ), ": held-out RMS error ", result );
            return errors_[step] = result;
        }

        // Node values of the full grid solved by the first fold's trial
        // at the step nearest to `step`: a start for the final solve. Empty
        // when the trials ran on a coarser grid.
        [[nodiscard]] std::vector< double > full_grid_start( double step ) const
        {
            if ( !full_grid_ || trials_.empty() )
            {
                return {};
            }
            const auto nearest = nearest_solution( *trials_.front(), step );
            return nearest ? *nearest : std::vector< double > {};
        }

    private:
        // Held in place (the core keeps references to its grid and data).
        struct Trial
        {
            std::optional< quarn::ComputationGrid< dimension > > grid;
            quarn::DataConstraintsManager< dimension > training;
            std::vector< quarn::Point< dimension > > held_out;
            std::vector< double > values;
            std::vector< double > weights;
            std::unique_ptr< quarn::detail::RegularFDMCore< dimension > > core;
            // The node values solved for each step.
            std::map< int, std::vector< double > > solutions;
        };

        [[nodiscard]] static const std::vector< double >* nearest_solution(
            const Trial& trial, double step )
        {
            const std::vector< double >* nearest { nullptr };
            double distance { std::numeric_limits< double >::infinity() };
            for ( const auto& [tried, solution] : trial.solutions )
            {
                // Ties go to the larger factor, whose system converges faster.
                const auto gap = std::abs( tried - step );
                if ( gap < distance )
                {
                    distance = gap;
                    nearest = &solution;
                }
            }
            return nearest;
        }

        // Cells and lengths of the grid halved while the trials would cost
        // more than the budget, the long side and the data allowing.
        static std::pair< std::array< index_t, dimension >,
            std::array< double, dimension > >
        coarse_layout( const quarn::ComputationGrid< dimension >& grid,
            double nb_trials, index_t nb_points )
        {
            std::array< index_t, dimension > cells;
            std::array< double, dimension > lengths;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                cells[axis] = grid.nb_cells_in_direction( axis );
                lengths[axis] = grid.cell_length_in_direction( axis );
            }
            double cost = nb_trials;
            while ( cost > TRIAL_BUDGET )
            {
                auto halved = cells;
                double nb_cells { 1. };
                index_t long_side { 0 };
                for ( auto& count : halved )
                {
                    count = ( count + 1 ) / 2;
                    nb_cells *= count;
                    long_side = std::max( long_side, count );
                }
                if ( long_side < MIN_LONG_SIDE_CELLS
                    || nb_cells < MIN_CELLS_PER_POINT * nb_points )
                {
                    break;
                }
                cells = halved;
                for ( auto& length : lengths )
                {
                    length *= 2.;
                }
                cost /= static_cast< double >( 1u << dimension );
            }
            return { cells, lengths };
        }

        std::vector< std::unique_ptr< Trial > > trials_;
        bool full_grid_ { false };
        std::map< int, double > errors_;
        double negligible_error_ { 0. };
    };

    // The step of least error, taken as unimodal in the step: from factors
    // 1 and 0.1, a walk by half decades to the better neighbour until both
    // neighbours are worse, then a parabola through the best step and its
    // neighbours. Bracketing the best between tried steps avoids the small
    // factors, whose trials converge slowly, unless they predict better.
    template < index_t dimension >
    double best_step( CrossValidation< dimension >& validation )
    {
        // A step towards smaller factors must gain this much: on data that
        // any factor fits, the walk would otherwise drift towards
        // ill-conditioned systems.
        constexpr double MIN_GAIN = 0.005;
        const auto in_range = []( int step )
        { return step >= LOWEST_STEP && step <= HIGHEST_STEP; };
        const auto improves = [&]( int step, int than )
        {
            if ( !in_range( step ) )
            {
                return false;
            }
            const auto gain
                = validation.error( than ) - validation.error( step );
            const auto margin = step > than
                ? MIN_GAIN * validation.error( than )
                : 0.;
            return gain > margin && gain > validation.negligible_error();
        };
        int best = improves( 2, 0 ) ? 2 : 0;
        while ( true )
        {
            if ( improves( best - 1, best ) )
            {
                --best;
            }
            else if ( improves( best + 1, best ) )
            {
                ++best;
            }
            else
            {
                break;
            }
        }
        if ( !in_range( best - 1 ) || !in_range( best + 1 ) )
        {
            return best;
        }
        const auto below = validation.error( best - 1 );
        const auto at = validation.error( best );
        const auto above = validation.error( best + 1 );
        const auto curvature = below - 2. * at + above;
        if ( !std::isfinite( curvature ) || !( curvature > 0. ) )
        {
            return best;
        }
        const auto vertex
            = std::clamp( 0.5 * ( below - above ) / curvature, -0.5, 0.5 );
        // Errors within this share of the least cannot be told apart: the
        // largest such factor is as good, smoother, and its system converges
        // faster (on flat minima of sparse points, several times faster).
        constexpr double SAME_ERROR = 0.002;
        const auto least = at - 0.125 * std::pow( below - above, 2 ) / curvature;
        const auto shift
            = std::sqrt( 2. * SAME_ERROR * std::max( least, 0. ) / curvature );
        return best + std::max( vertex - shift, -1. );
    }
} // namespace

namespace quarn::detail
{
    template < index_t dimension >
    SmoothingChoiceResult choose_smoothing_factor(
        const ComputationGrid< dimension >& grid,
        const DataConstraintsManager< dimension >& data,
        const SmoothingSolveSettings& settings )
    {
        const auto nb_points = data.nb_data_points();
        if ( nb_points < MIN_VALUE_POINTS )
        {
            Logger::warn( "[FDMCurvatureMinimization] ", nb_points,
                " value points are too few to choose the smoothing factor: "
                "it stays 1" );
            return { 1., {} };
        }
        CrossValidation< dimension > validation { grid, data, settings };
        const auto step = best_step( validation );
        SmoothingChoiceResult result { step_factor( step ),
            validation.full_grid_start( step ) };
        if ( settings.weighting == CurvatureWeighting::unit_free )
        {
            return result;
        }
        double sum_squared_weights { 0. };
        for ( index_t point = 0; point < nb_points; ++point )
        {
            sum_squared_weights
                += std::pow( data.data_point_weight( point ), 2 );
        }
        using Core = internal::FDMCurvatureMinimizationImpl< dimension >;
        result.factor *= internal::unit_free_curvature_weight(
                             grid, sum_squared_weights )
            / Core::curvature_node_weight( grid.cell_size(),
                Core::NB_DERIVATIVES * grid.nb_computation_nodes(), nb_points );
        return result;
    }

    template SmoothingChoiceResult choose_smoothing_factor< 2 >(
        const ComputationGrid< 2 >&, const DataConstraintsManager< 2 >&,
        const SmoothingSolveSettings& );
    template SmoothingChoiceResult choose_smoothing_factor< 3 >(
        const ComputationGrid< 3 >&, const DataConstraintsManager< 3 >&,
        const SmoothingSolveSettings& );
} // namespace quarn::detail
