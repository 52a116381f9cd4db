// A modelling run end to end on 100^3 cells: the fold of fold_function.hpp
// from 500 seeded random contacts (value points), with or without 500
// orientations (its gradient at other random points), at the default
// smoothing and at 0.1; then three iso-surfaces extracted and the image
// written as ASCII and as binary VTK. Reports the time of the solve and of
// the iso-surfaces, the RMS error at 10,000 test points, the
// peak memory of the process so far (run one case with --benchmark_filter
// for its own peak) and the time and size of both images.
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include <corvane/basic/logger.hpp>
#include <corvane/mesh/io/save_regular_grid_vti.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization.hpp>
#include <quarn/numerics/scalar_function/isosurface_extraction.hpp>
#include <quarn/numerics/scalar_function/numerics_scalar_function_library.hpp>

#include "fold_function.hpp"
#include "peak_memory.hpp"

namespace
{
    using quarn::index_t;
    using quarn::Point;
    using Clock = std::chrono::steady_clock;

    constexpr index_t NB_CELLS = 100;
    constexpr index_t NB_CONTACTS = 500;
    constexpr index_t NB_ORIENTATIONS = 500;

    double seconds_since( Clock::time_point start )
    {
        return std::chrono::duration< double >( Clock::now() - start ).count();
    }

    // Seconds to write the image and its size in MiB.
    std::pair< double, double > write_image(
        const quarn::ComputationGrid< 3 >& grid, bool binary )
    {
        const auto file = std::filesystem::temp_directory_path()
            / ( binary ? "quarn_fold_binary.vti" : "quarn_fold_ascii.vti" );
        const auto start = Clock::now();
        quarn::save_regular_grid_vti(
            grid, file.string(), quarn::VtkOutputOptions { binary, "f" } );
        const auto seconds = seconds_since( start );
        const auto size
            = static_cast< double >( std::filesystem::file_size( file ) )
            / ( 1024. * 1024. );
        std::filesystem::remove( file );
        return { seconds, size };
    }

    void implicit_modelling( benchmark::State& state )
    {
        quarn::NumericsScalarFunctionLibrary::initialize();
        quarn::Logger::set_level( quarn::Logger::Level::warn );
        const bool orientations = state.range( 0 ) != 0;
        const auto factor = static_cast< double >( state.range( 1 ) ) / 1000.;
        auto data = quarn::bench::fold_value_points< 3 >( NB_CONTACTS );
        std::mt19937 orientation_generator { 13 };
        for ( index_t i = 0; orientations && i < NB_ORIENTATIONS; ++i )
        {
            const auto point
                = quarn::bench::random_point< 3 >( orientation_generator );
            data.add_gradient_data(
                point, quarn::bench::fold_gradient( point ), 1. );
        }
        std::array< index_t, 3 > cells;
        std::array< double, 3 > lengths;
        cells.fill( NB_CELLS );
        lengths.fill( 1. / NB_CELLS );
        for ( auto _ : state )
        {
            const auto start = Clock::now();
            quarn::ComputationGrid< 3 > grid { Point< 3 > {}, cells, lengths };
            quarn::FDMCurvatureMinimization< 3 > solver { grid, data };
            solver.set_orientation_data_used( orientations );
            solver.set_smoothing_factor( factor );
            solver.compute_scalar_function( "f" );
            state.counters["solve_s"] = seconds_since( start );
            state.counters["rms_error"] = quarn::bench::fold_rms_error( grid );
            state.counters["peak_MiB"] = quarn::bench::peak_rss_mib();
            const auto iso_start = Clock::now();
            constexpr std::array ISOVALUES { 0.25, 0.5, 0.75 };
            const auto surfaces = quarn::extract_isosurfaces( grid, ISOVALUES );
            state.counters["iso_s"] = seconds_since( iso_start );
            double nb_triangles { 0 };
            for ( const auto& surface : surfaces )
            {
                nb_triangles += surface->nb_polygons();
            }
            state.counters["iso_triangles"] = nb_triangles;
            const auto [ascii_s, ascii_MiB] = write_image( grid, false );
            const auto [binary_s, binary_MiB] = write_image( grid, true );
            state.counters["ascii_write_s"] = ascii_s;
            state.counters["ascii_MiB"] = ascii_MiB;
            state.counters["binary_write_s"] = binary_s;
            state.counters["binary_MiB"] = binary_MiB;
        }
    }
} // namespace

BENCHMARK( implicit_modelling )
    ->Name( "implicit_modelling_100_cubed" )
    ->ArgNames( { "orientations", "factor_thousandths" } )
    ->ArgsProduct( { { 0, 1 }, { 1000, 100 } } )
    ->Iterations( 1 )
    ->Unit( benchmark::kSecond );

BENCHMARK_MAIN();
