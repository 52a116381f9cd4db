// Splitting the block meshes of box models of growing size: the conditioning
// the frame field runs at start-up, and one split of every tetrahedron. The
// model is rebuilt outside the timed region for each iteration.

#include <corvane/model/brep_builder.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <quarn/common/modifier_model/brep_geometric_modifier.hpp>
#include <quarn/common/modifier_model/common_modifier_model_library.hpp>
#include <quarn/numerics/frame_field/internal/block_mesh_conditioning.hpp>

#include <benchmark/benchmark.h>

namespace
{
    using quarn::index_t;

    void report( benchmark::State& state, index_t nb_before, index_t nb_after,
        index_t nb_splits )
    {
        state.counters["tetrahedra_before"] = nb_before;
        state.counters["tetrahedra_after"] = nb_after;
        state.counters["splits"] = nb_splits;
    }

    // Box of n^3 cubes: 6 n^3 tetrahedra (n = 26: 105 456). The work builds
    // its modifier and cleans the model: both are timed.
    template < typename Work >
    void run( benchmark::State& state, Work work )
    {
        quarn::CommonModifierModelLibrary::initialize();
        const auto n = static_cast< index_t >( state.range( 0 ) );
        index_t before { 0 };
        index_t after { 0 };
        index_t splits { 0 };
        for ( auto _ : state )
        {
            state.PauseTiming();
            auto brep = quarn::build_box_brep( n );
            const auto& block = brep.blocks()[0];
            before = block.mesh().nb_polyhedra();
            state.ResumeTiming();
            splits = work( brep );
            after = block.mesh().nb_polyhedra();
            state.PauseTiming();
            brep = quarn::BRep {};
            state.ResumeTiming();
        }
        report( state, before, after, splits );
    }

    void BM_condition_box( benchmark::State& state )
    {
        run( state, []( quarn::BRep& brep )
            { return quarn::internal::condition_block_meshes( brep ); } );
    }

    void BM_split_every_tetrahedron( benchmark::State& state )
    {
        run( state,
            []( quarn::BRep& brep )
            {
                quarn::BRepBuilder builder { brep };
                quarn::BRepGeometricModifier modifier { brep, builder };
                const auto& block = brep.blocks()[0];
                const auto& mesh = block.mesh();
                const auto nb = mesh.nb_polyhedra();
                for ( index_t t = 0; t < nb; ++t )
                {
                    modifier.split_tetrahedron(
                        block, t, mesh.polyhedron_barycenter( t ) );
                }
                modifier.clean();
                return nb;
            } );
    }
} // namespace

BENCHMARK( BM_condition_box )
    ->Arg( 10 )
    ->Arg( 26 )
    ->Unit( benchmark::kMillisecond );
BENCHMARK( BM_split_every_tetrahedron )
    ->Arg( 10 )
    ->Arg( 26 )
    ->Unit( benchmark::kMillisecond );
BENCHMARK_MAIN();
