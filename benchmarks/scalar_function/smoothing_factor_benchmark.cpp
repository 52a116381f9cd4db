// Error and cost of the smoothing factor: the fold of fold_function.hpp from
// 500 seeded random value points, on 640^2 cells in 2D and 80^3 in 3D, for a
// range of factors (1 is the default weighting). Each case runs once; the
// error is measured at 10,000 seeded random test points, the time covers the
// solver's construction and compute_scalar_function.
#include <array>
#include <chrono>
#include <random>

#include <benchmark/benchmark.h>

#include <corvane/basic/logger.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>

#include "fold_function.hpp"

namespace
{
    using quarn::index_t;
    using quarn::Point;

    // Factors in thousandths, so that they fit the benchmark's integer
    // arguments.
    constexpr std::array< long, 7 > FACTOR_THOUSANDTHS { 1000, 300, 100, 30, 10,
        3, 1 };

    template < index_t dimension >
    void smoothing_factor( benchmark::State& state )
    {
        quarn::NumericsScalarFunctionLibrary::initialize();
        quarn::Logger::set_level( quarn::Logger::Level::warn );
        const auto nb_cells = static_cast< index_t >( state.range( 0 ) );
        const auto factor = static_cast< double >( state.range( 1 ) ) / 1000.;
        auto data = quarn::bench::fold_value_points< dimension >( 500 );
        std::array< index_t, dimension > cells;
        std::array< double, dimension > lengths;
        cells.fill( nb_cells );
        lengths.fill( 1. / nb_cells );
        double rms_error { 0. };
        double seconds { 0. };
        for ( auto _ : state )
        {
            quarn::ComputationGrid< dimension > grid { Point< dimension > {},
                cells, lengths };
            const auto start = std::chrono::steady_clock::now();
            quarn::FDMCurvatureMinimization< dimension > solver { grid, data };
            solver.set_smoothing_factor( factor );
            solver.compute_scalar_function( "f" );
            seconds = std::chrono::duration< double >(
                std::chrono::steady_clock::now() - start )
                          .count();
            rms_error = quarn::bench::fold_rms_error( grid );
        }
        state.counters["factor"] = factor;
        state.counters["rms_error"] = rms_error;
        state.counters["solve_s"] = seconds;
    }

    // The factors down to the smallest given: in 3D the smallest ones take
    // minutes.
    void factors( benchmark::internal::Benchmark* benchmark, long nb_cells,
        long smallest_thousandths )
    {
        for ( const auto thousandths : FACTOR_THOUSANDTHS )
        {
            if ( thousandths >= smallest_thousandths )
            {
                benchmark->Args( { nb_cells, thousandths } );
            }
        }
    }
} // namespace

BENCHMARK( smoothing_factor< 2 > )
    ->Name( "smoothing_factor_2d" )
    ->Apply( []( auto* benchmark ) { factors( benchmark, 640, 1 ); } )
        -> Iterations( 1 ) -> Unit( benchmark::kSecond );
BENCHMARK( smoothing_factor< 3 > )
    ->Name( "smoothing_factor_3d" )
    ->Apply( []( auto* benchmark ) { factors( benchmark, 80, 10 ); } )
        -> Iterations( 1 ) -> Unit( benchmark::kSecond );

BENCHMARK_MAIN();
