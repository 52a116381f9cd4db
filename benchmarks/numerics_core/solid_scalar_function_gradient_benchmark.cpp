// The per-vertex gradient of a scalar field on boxes of tetrahedra, up to the
// million tetrahedra the frame-field pipeline meets.

#include <quarn/numerics/core/solid_scalar_function_gradient.hpp>

#include <cmath>
#include <memory>

#include <benchmark/benchmark.h>

#include <corvane/basic/attribute.hpp>

#include "solid_fixtures.hpp"

namespace
{
    using quarn::index_t;

    void BM_solid_scalar_function_gradient( benchmark::State& state )
    {
        const auto n = static_cast< index_t >( state.range( 0 ) );
        // n x n x n cubes of 6 tetrahedra each.
        const auto solid = quarn::test::box_of_tetrahedra( n );
        const auto values
            = solid->vertex_attribute_manager()
                  .find_or_create_attribute< quarn::VariableAttribute, double >(
                      "f", 0. );
        for ( index_t vertex = 0; vertex < solid->nb_vertices(); vertex++ )
        {
            const auto& p = solid->point( vertex );
            values->set_value( vertex,
                std::sin( p.value( 0 ) ) * p.value( 1 ) + p.value( 2 ) );
        }
        for ( auto _ : state )
        {
            benchmark::DoNotOptimize(
                quarn::compute_solid_scalar_function_gradient( *solid, "f" ) );
        }
        state.counters["tetrahedra"] = solid->nb_polyhedra();
    }
    BENCHMARK( BM_solid_scalar_function_gradient )
        ->Arg( 20 )
        ->Arg( 55 )
        ->Unit( benchmark::kMillisecond );
} // namespace

BENCHMARK_MAIN();
