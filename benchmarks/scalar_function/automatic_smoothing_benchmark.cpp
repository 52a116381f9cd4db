// Held-out error and cost of the automatic smoothing factor against fixed
// factors, on dense picks: 20,000 value points on five folded horizons of a
// 4 x 3 x 1.5 km model (in metres), 25 dips used for their orientation, every
// tenth point held out; and on 500 sparse random points of the layered
// function in the same model, every tenth held out. The grid has 64 or 100 cells on its long side and the
// unit-free weighting. Each case runs once; time covers the solver's
// construction and compute_scalar_function (the choice included). The label
// is a hash of the node values' bits, to compare runs and thread counts
// (the last argument: 0 for the machine's threads, or a limit).
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <corvane/basic/logger.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>
#include <quarn/numerics/scalar_function/scalar_function_evaluation.hpp>

namespace
{
    using quarn::index_t;
    using quarn::Point;
    using quarn::Vector;

    // Model size along x, y and z, in metres; also the range of the random pick coordinates.
    constexpr std::array< double, 3 > EXTENT { 4000., 3000., 1500. };
    constexpr int NB_HORIZONS = 5;
    // 5 horizons × 4000 picks = 20 000 value points.
    constexpr int PICKS_PER_HORIZON = 4000;
    constexpr int NB_DIPS = 25;
    constexpr int NB_SPARSE_POINTS = 500;

    // Depth of horizon k at (x, y): folds of two wavelengths, growing with
    // depth, and a gentle regional dip.
    double horizon_height( int k, double x, double y )
    {
        // u and v run from 0 to 1 across the model, so the folds have 1.5 wavelengths along x and
        // one along y.
        const auto u = x / EXTENT[0];
        const auto v = y / EXTENT[1];
        // Depth is affine in k: horizon k minus horizon 0 is k times (horizon 1 minus horizon 0).
        // For example, at x = y = 0 every sine term is zero, so horizon 0 lies at 250 and horizon
        // 1 at 470.
        return 250. + 220. * k + 0.04 * x
            + ( 60. + 15. * k ) * std::sin( 2. * std::numbers::pi * 1.5 * u )
            * std::cos( 2. * std::numbers::pi * v )
            + 25. * std::sin( 2. * std::numbers::pi * ( 3. * v + u ) );
    }

    // Upward unit normal of the surface z = h(x, y), taken from central differences with a
    // half-metre step.
    Vector< 3 > horizon_normal( int k, double x, double y )
    {
        constexpr double STEP = 0.5;
        const auto dzdx = ( horizon_height( k, x + STEP, y )
                              - horizon_height( k, x - STEP, y ) )
            / ( 2. * STEP );
        const auto dzdy = ( horizon_height( k, x, y + STEP )
                              - horizon_height( k, x, y - STEP ) )
            / ( 2. * STEP );
        const Vector< 3 > normal { { -dzdx, -dzdy, 1. } };
        return normal / normal.length();
    }

    // The data is what the solver sees. held_out and held_out_values are parallel vectors of
    // withheld points and their expected values.
    struct Picks
    {
        quarn::DataConstraintsManager< 3 > data;
        std::vector< Point< 3 > > held_out;
        std::vector< double > held_out_values;
    };

    Picks dense_picks()
    {
        // A fixed seed gives the same picks on every run, which the hash label comparison relies
        // on.
        std::mt19937 generator { 41 };
        std::uniform_real_distribution< double > x_of { 0., EXTENT[0] };
        std::uniform_real_distribution< double > y_of { 0., EXTENT[1] };
        // The noise, with a standard deviation of 2 m, perturbs only depth; the value stays
        // exactly that of the horizon.
        std::normal_distribution< double > picking_noise { 0., 2. };
        Picks picks;
        int count { 0 };
        for ( int k = 0; k < NB_HORIZONS; ++k )
        {
            for ( int i = 0; i < PICKS_PER_HORIZON; ++i, ++count )
            {
                const auto x = x_of( generator );
                const auto y = y_of( generator );
                const Point< 3 > point { { x, y,
                    horizon_height( k, x, y ) + picking_noise( generator ) } };
                // Horizon values are 0, 100, 200, 300 and 400.
                const double value = 100. * k;
                // The count runs across all horizons, so 2000 picks are held out and 18 000 are
                // given to the solver.
                if ( count % 10 == 0 )
                {
                    picks.held_out.push_back( point );
                    picks.held_out_values.push_back( value );
                }
                else
                {
                    picks.data.add_data_point( point, value, 1. );
                }
            }
        }
        // Cycling k gives each horizon five dips. Dips sit exactly on the horizon without noise,
        // and their normals are used as gradient data.
        for ( int i = 0; i < NB_DIPS; ++i )
        {
            const auto k = i % NB_HORIZONS;
            const auto x = x_of( generator );
            const auto y = y_of( generator );
            picks.data.add_gradient_data(
                Point< 3 > { { x, y, horizon_height( k, x, y ) } },
                horizon_normal( k, x, y ), 1. );
        }
        return picks;
    }

    // The layered function the horizons are levels of: 100 per horizon,
    // interpolated between them.
    double layer_value( double x, double y, double z )
    {
        // Because horizon depth is affine in k, this gives exactly 100 k on horizon k for every k,
        // not only the first two.
        return 100. * ( z - horizon_height( 0, x, y ) )
            / ( horizon_height( 1, x, y ) - horizon_height( 0, x, y ) );
    }

    Picks sparse_points()
    {
        // A different seed from the dense picks; 50 points are held out and 450 are given to the
        // solver.
        std::mt19937 generator { 43 };
        std::uniform_real_distribution< double > x_of { 0., EXTENT[0] };
        std::uniform_real_distribution< double > y_of { 0., EXTENT[1] };
        std::uniform_real_distribution< double > z_of { 0., EXTENT[2] };
        Picks points;
        for ( int i = 0; i < NB_SPARSE_POINTS; ++i )
        {
            const Point< 3 > point { { x_of( generator ), y_of( generator ),
                z_of( generator ) } };
            const auto value = layer_value(
                point.value( 0 ), point.value( 1 ), point.value( 2 ) );
            if ( i % 10 == 0 )
            {
                points.held_out.push_back( point );
                points.held_out_values.push_back( value );
            }
            else
            {
                points.data.add_data_point( point, value, 1. );
            }
        }
        return points;
    }

    // Uses the 64-bit FNV offset basis and prime, applied to each node value's whole bit pattern
    // rather than byte by byte. Any difference in the last bit of one value changes the label.
    std::uint64_t node_value_hash( const quarn::ComputationGrid< 3 >& grid )
    {
        std::uint64_t hash { 1469598103934665603ull };
        for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
        {
            hash = ( hash
                       ^ std::bit_cast< std::uint64_t >(
                           grid.get_node_value( node ) ) )
                * 1099511628211ull;
        }
        return hash;
    }

    // Arguments: data set (0 dense picks, 1 sparse points), long-side
    // cells, factor in ten-thousandths (0 for the automatic choice), thread
    // limit (0 for none).
    void automatic_smoothing( benchmark::State& state )
    {
        quarn::NumericsScalarFunctionLibrary::initialize();
        // Raises the log level so the solver's progress output does not mix with the benchmark
        // output.
        quarn::Logger::set_level( quarn::Logger::Level::warn );
        const auto long_side = static_cast< index_t >( state.range( 1 ) );
        const auto ten_thousandths = state.range( 2 );
        // The limit lives until the function returns, so it bounds TBB parallelism for the whole
        // case; with 0 no limit is set.
        std::optional< tbb::global_control > limit;
        if ( state.range( 3 ) > 0 )
        {
            limit.emplace( tbb::global_control::max_allowed_parallelism,
                static_cast< std::size_t >( state.range( 3 ) ) );
        }
        // Function statics are built on the first call and shared by every later case, so both
        // data sets are generated only once.
        static const auto dense = dense_picks();
        static const auto sparse = sparse_points();
        const auto& picks = state.range( 0 ) == 0 ? dense : sparse;
        // Cells are cubes. With 64 cells the length is 62.5 m and the grid is 64 × 48 × 24. With
        // 100 cells it is 40 m and 100 × 75 × 38, where ceil(37.5) makes the grid overrun the
        // model depth.
        const double length = EXTENT[0] / long_side;
        const std::array< index_t, 3 > cells { long_side,
            static_cast< index_t >( std::ceil( EXTENT[1] / length ) ),
            static_cast< index_t >( std::ceil( EXTENT[2] / length ) ) };
        double seconds { 0. };
        double error { 0. };
        double factor { 0. };
        std::uint64_t hash { 0 };
        for ( auto _ : state )
        {
            // The grid is built before the clock starts, so its construction is not part of
            // solve_s.
            quarn::ComputationGrid< 3 > grid { Point< 3 > {}, cells,
                { length, length, length } };
            const auto start = std::chrono::steady_clock::now();
            quarn::FDMCurvatureMinimization< 3 > solver { grid, picks.data };
            solver.set_curvature_weighting(
                quarn::CurvatureWeighting::unit_free );
            solver.set_orientation_data_used( true );
            solver.set_gradient_magnitude_used( false );
            // A factor argument of 0 selects the automatic choice; otherwise, for example, 3000
            // gives a factor of 0.3.
            if ( ten_thousandths == 0 )
            {
                solver.set_smoothing_factor(
                    quarn::SmoothingChoice::automatic );
            }
            else
            {
                solver.set_smoothing_factor(
                    static_cast< double >( ten_thousandths ) / 10000. );
            }
            solver.compute_scalar_function( "f" );
            seconds = std::chrono::duration< double >(
                std::chrono::steady_clock::now() - start )
                          .count();
            // Read back after the solve so that the automatic case reports the factor actually
            // chosen.
            factor = solver.smoothing_factor();
            const auto values
                = quarn::evaluate< 3 >( grid, picks.held_out ).values;
            double squared { 0. };
            for ( std::size_t i = 0; i < values.size(); ++i )
            {
                squared += std::pow( values[i] - picks.held_out_values[i], 2 );
            }
            // Root mean square of the errors at the held-out points; evaluate returns values in
            // the order of held_out.
            error
                = std::sqrt( squared / static_cast< double >( values.size() ) );
            hash = node_value_hash( grid );
        }
        state.counters["factor"] = factor;
        state.counters["held_out_rms"] = error;
        state.counters["solve_s"] = seconds;
        // "bits " plus 16 hex digits is 21 characters, so the result fits in 32 bytes with its
        // terminator.
        char label[32];
        std::snprintf( label, sizeof label, "bits %016llx",
            static_cast< unsigned long long >( hash ) );
        state.SetLabel( label );
    }

    // Each data set and grid size gets six factors with all threads, plus the automatic choice on
    // one thread. Comparing the two automatic hashes checks agreement across thread counts; the
    // total is 2 × 2 × 7 = 28 cases.
    void cases( benchmark::internal::Benchmark* benchmark )
    {
        for ( const long data_set : { 0, 1 } )
        {
            for ( const long long_side : { 64, 100 } )
            {
                for ( const long factor : { 0, 10000, 3000, 1000, 300, 100 } )
                {
                    benchmark->Args( { data_set, long_side, factor, 0 } );
                }
                benchmark->Args( { data_set, long_side, 0, 1 } );
            }
        }
    }
} // namespace

BENCHMARK( automatic_smoothing )
    ->Apply( cases )
    ->Iterations( 1 )
    ->Unit( benchmark::kSecond );

BENCHMARK_MAIN();
