// Building a frame field from a box model (conditioning of the block mesh
// and the merged solid) and tracing its field lines, at growing sizes. Each
// benchmark reports the tetrahedra of the merged solid and the process's
// peak resident memory so far.

#include <quarn/numerics/frame_field/field_lines.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "peak_memory.hpp"

#include <benchmark/benchmark.h>

#include <corvane/model/brep_primitives.hpp>

namespace
{
    using quarn::index_t;

    void report( benchmark::State& state, index_t nb_tetrahedra )
    {
        state.counters["peak_rss_MB"] = quarn::bench::peak_rss_mib();
        state.counters["tetrahedra"] = nb_tetrahedra;
    }

    void BM_build_frame_field( benchmark::State& state )
    {
        quarn::NumericsFrameFieldLibrary::initialize();
        const auto n = static_cast< index_t >( state.range( 0 ) );
        index_t nb { 0 };
        for ( auto _ : state )
        {
            state.PauseTiming();
            auto brep = quarn::build_box_brep( n );
            state.ResumeTiming();
            const quarn::FrameField frame_field { brep };
            nb = frame_field.solid().nb_polyhedra();
        }
        report( state, nb );
    }

    void BM_compute_field_lines( benchmark::State& state )
    {
        quarn::NumericsFrameFieldLibrary::initialize();
        const auto n = static_cast< index_t >( state.range( 0 ) );
        auto brep = quarn::build_box_brep( n );
        const quarn::FrameField frame_field { brep };
        index_t nb_points { 0 };
        for ( auto _ : state )
        {
            quarn::FieldLines field_lines { frame_field };
            nb_points = field_lines.compute_lines()->nb_vertices();
        }
        report( state, frame_field.solid().nb_polyhedra() );
        state.counters["line_points"] = nb_points;
    }

    // 6 n^3 tetrahedra before conditioning.
    BENCHMARK( BM_build_frame_field )
        ->Arg( 10 )
        ->Arg( 20 )
        ->Arg( 32 )
        ->Unit( benchmark::kMillisecond );
    BENCHMARK( BM_compute_field_lines )
        ->Arg( 10 )
        ->Arg( 20 )
        ->Arg( 32 )
        ->Unit( benchmark::kMillisecond );
} // namespace

BENCHMARK_MAIN();
