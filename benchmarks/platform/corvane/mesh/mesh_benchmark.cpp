// Topology of a tetrahedral solid at the size the frame-field pipeline
// meets: adjacencies, distinct edges and distinct facets of about a million
// tetrahedra. Each benchmark reports the process's peak resident memory so
// far.

#include <corvane/mesh/tetrahedral_solid.hpp>
#include <corvane/mesh/tetrahedral_solid_builder.hpp>

#include <array>
#include <memory>

#include "peak_memory.hpp"

#include <benchmark/benchmark.h>

#include "solid_fixtures.hpp"

namespace
{
    using quarn::index_t;

    // 50 x 60 x 56 cubes of 6 tetrahedra each: 1 008 000 tetrahedra.
    constexpr std::array< index_t, 3 > NB_CUBES { 50, 60, 56 };

    // Each call builds a new 1 008 000-tetrahedron solid from the fixture with NB_CUBES.
    std::unique_ptr< quarn::TetrahedralSolid< 3 > > box_of_tetrahedra()
    {
        return quarn::test::box_of_tetrahedra( NB_CUBES );
    }

    // nb comes from the last iteration's solid.
    void report( benchmark::State& state, index_t nb_tetrahedra )
    {
        state.counters["peak_rss_MB"] = quarn::bench::peak_rss_mib();
        state.counters["tetrahedra"] = nb_tetrahedra;
    }

    // The whole construction is timed, and so is the solid's destruction when it leaves scope at
    // the end of each iteration.
    void BM_build_million_tetrahedra( benchmark::State& state )
    {
        index_t nb { 0 };
        for ( auto _ : state )
        {
            auto solid = box_of_tetrahedra();
            nb = solid->nb_polyhedra();
            benchmark::DoNotOptimize( solid.get() );
        }
        report( state, nb );
    }

    // Times only step: building the solid before it and destroying it after happen with timing
    // paused, and each iteration starts from a newly built solid rather than one an earlier step
    // has changed.
    template < typename Step >
    void run_topology( benchmark::State& state, Step step )
    {
        index_t nb { 0 };
        for ( auto _ : state )
        {
            state.PauseTiming();
            auto solid = box_of_tetrahedra();
            nb = solid->nb_polyhedra();
            state.ResumeTiming();
            step( *solid );
            benchmark::DoNotOptimize( solid.get() );
            state.PauseTiming();
            // Explicit reset, so the destruction falls inside the pause instead of at the end of
            // the loop body, where it would be timed.
            solid.reset();
            state.ResumeTiming();
        }
        report( state, nb );
    }

    void BM_adjacencies( benchmark::State& state )
    {
        run_topology( state,
            []( quarn::TetrahedralSolid< 3 >& solid )
            {
                quarn::TetrahedralSolidBuilder< 3 > { solid }
                    .compute_polyhedron_adjacencies();
            } );
    }

    void BM_edges( benchmark::State& state )
    {
        run_topology( state,
            []( quarn::TetrahedralSolid< 3 >& solid )
            { solid.enable_edges(); } );
    }

    void BM_facets( benchmark::State& state )
    {
        run_topology( state,
            []( quarn::TetrahedralSolid< 3 >& solid )
            { solid.enable_facets(); } );
    }

    // What a frame-field solid needs before smoothing and parameterization.
    void BM_adjacencies_edges_and_facets( benchmark::State& state )
    {
        run_topology( state,
            []( quarn::TetrahedralSolid< 3 >& solid )
            {
                // Adjacencies, then edges, then facets, all on the same solid in one timed step.
                quarn::TetrahedralSolidBuilder< 3 > { solid }
                    .compute_polyhedron_adjacencies();
                solid.enable_edges();
                solid.enable_facets();
            } );
    }
} // namespace

// Small fixed iteration counts, as each iteration builds a million tetrahedra.
BENCHMARK( BM_build_million_tetrahedra )
    ->Unit( benchmark::kMillisecond )
    ->Iterations( 2 );
BENCHMARK( BM_adjacencies )->Unit( benchmark::kMillisecond )->Iterations( 3 );
BENCHMARK( BM_edges )->Unit( benchmark::kMillisecond )->Iterations( 3 );
BENCHMARK( BM_facets )->Unit( benchmark::kMillisecond )->Iterations( 3 );
BENCHMARK( BM_adjacencies_edges_and_facets )
    ->Unit( benchmark::kMillisecond )
    ->Iterations( 3 );

BENCHMARK_MAIN();
