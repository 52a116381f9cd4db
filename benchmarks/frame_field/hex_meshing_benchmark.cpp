// The hexahedral meshing pipeline stage by stage on gmsh models given as
// --msh=FILE[:SIZE] arguments (SIZE, the target element size, defaults to
// 0.05): frame field, smoothing, parameterization, then either the cleaned
// hexahedra of the parametric cells only ("cells") or the whole hexahedral
// model ("model"). Without a model, a built-in box of 20 x 20 x 20 cubes
// runs. scripts/make-benchmark-cylinders.sh makes cylinders of about 60 000
// and 200 000 tetrahedra.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model_arguments.hpp"
#include "peak_memory.hpp"

#include <benchmark/benchmark.h>

#include <corvane/basic/logger.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <corvane/model/io/load_brep_msh.hpp>
#include <quarn/common/metric/constant_metric.hpp>
#include <quarn/numerics/frame_field/internal/hex_meshing.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

namespace
{
    using quarn::internal::HexMeshingDepth;

    // Loads a fresh model for each iteration with timing paused, so only the meshing pipeline is
    // timed, and copies the last iteration's report into counters.
    void mesh_with_hexahedra( benchmark::State& state,
        const std::function< quarn::BRep() >& load, double size,
        HexMeshingDepth depth )
    {
        quarn::NumericsFrameFieldLibrary::initialize();
        // Only warnings and above are printed, keeping the pipeline's progress lines out of the
        // run.
        quarn::Logger::set_level( quarn::Logger::Level::warn );
        quarn::internal::HexMeshingReport report;
        for ( auto _ : state )
        {
            state.PauseTiming();
            auto model = load();
            state.ResumeTiming();
            report = quarn::internal::mesh_with_hexahedra(
                model, quarn::ConstantMetric< 3 > { size }, depth )
                         .report;
        }
        state.counters["tetrahedra"] = report.tetrahedra;
        state.counters["singular_facets"] = report.singular_facets;
        state.counters["frame_singular_facets"]
            = report.frame_singular_facets;
        state.counters["candidates"] = report.extraction.candidate_hexes;
        state.counters["duplicates"]
            = report.extraction.first_filter.duplicates;
        state.counters["bad"] = report.extraction.first_filter.bad_hexes;
        state.counters["intersections"]
            = report.extraction.first_filter.intersections;
        state.counters["hexahedra"] = report.hexahedra;
        state.counters["well_hexes"] = report.extraction.well_hexes;
        state.counters["coverage"] = report.covered_volume_share();
        state.counters["sj_min"] = report.min_scaled_jacobian;
        state.counters["sj_mean"] = report.mean_scaled_jacobian;
        // One counter per pipeline stage, named after the stage with "_s"; the extraction's own
        // stages follow under an "extraction/" prefix.
        for ( const auto& [stage, seconds] : report.stage_seconds )
        {
            state.counters[stage + "_s"] = seconds;
        }
        for ( const auto& [stage, seconds] : report.extraction.stage_seconds )
        {
            state.counters["extraction/" + stage + "_s"] = seconds;
        }
        state.counters["peak_MiB"] = quarn::bench::peak_rss_mib();
    }

    // Registers two benchmarks per model: "/cells" stops at filtered_candidates and "/model" runs
    // to hexahedral_model; the loader and size are copied into each lambda.
    void register_model( const std::string& name,
        std::function< quarn::BRep() > load, double size )
    {
        for ( const auto depth : { HexMeshingDepth::filtered_candidates,
                  HexMeshingDepth::hexahedral_model } )
        {
            const auto suffix = depth == HexMeshingDepth::filtered_candidates
                ? "/cells"
                : "/model";
            // Names take the form BM_hex_meshing/<name>/cells or /model, each run once and
            // reported in seconds.
            benchmark::RegisterBenchmark(
                ( "BM_hex_meshing/" + name + suffix ).c_str(),
                [load, size, depth]( benchmark::State& state )
                { mesh_with_hexahedra( state, load, size, depth ); } )
                ->Iterations( 1 )
                ->Unit( benchmark::kSecond );
        }
    }
} // namespace

int main( int argc, char** argv )
{
    auto arguments = quarn::bench::split_model_arguments( argc, argv );
    // file is a copy, so cutting its size suffix leaves arguments.models untouched.
    for ( auto file : arguments.models )
    {
        double size { 0.05 };
        // The last colon splits off the size: "cyl.msh:0.02" loads cyl.msh with size 0.02, while
        // "cyl.msh" keeps 0.05.
        if ( const auto colon = file.rfind( ':' ); colon != std::string::npos )
        {
            // std::stod throws if the text after the colon does not start with a number.
            size = std::stod( file.substr( colon + 1 ) );
            file.resize( colon );
        }
        register_model(
            file, [file] { return quarn::load_brep_msh( file ); }, size );
    }
    // With no model files, a box built with n = 20 runs under the name box20 with size 1.0.
    if ( arguments.models.empty() )
    {
        register_model(
            "box20", [] { return quarn::build_box_brep( 20 ); }, 1.0 );
    }
    // The remaining arguments go to the benchmark runner.
    return quarn::bench::run_benchmarks( std::move( arguments.others ) );
}
