// Hexahedra from the parametric cells of a box model at about 20 000 and
// 200 000 tetrahedra, with parametric coordinates set to the world ones:
// shifted off the vertices (each cell centre in one or two tetrahedra, as
// in real models) or not (each centre on a diagonal shared by six
// tetrahedra, so six candidates per cell).

#include <chrono>
#include <memory>

#include "peak_memory.hpp"

#include <benchmark/benchmark.h>

#include <corvane/model/brep_primitives.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/internal/hex_candidates.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

namespace
{
    using quarn::index_t;
    using Clock = std::chrono::steady_clock;

    void extract_hex_candidates( benchmark::State& state )
    {
        quarn::NumericsFrameFieldLibrary::initialize();
        auto brep = quarn::build_box_brep(
            static_cast< index_t >( state.range( 0 ) ) );
        const quarn::FrameField frame_field { brep };
        const auto& solid = frame_field.solid();
        solid.enable_facets();
        auto corners = solid.polyhedron_attribute_manager()
                           .find_or_create_attribute< quarn::VariableAttribute,
                               quarn::internal::TetrahedronCorners >(
                               quarn::internal::PARAMETERIZATION_CORNERS_ATTRIBUTE,
                               quarn::internal::TetrahedronCorners {} );
        auto singularities
            = solid.facets()
                  .facet_attribute_manager()
                  .find_or_create_attribute< quarn::VariableAttribute, bool >(
                      quarn::internal::PARAMETERIZATION_SINGULARITIES_ATTRIBUTE, false );
        const quarn::Point< 3 > shift { { state.range( 1 ) != 0 ? 0.13 : 0.,
            state.range( 1 ) != 0 ? 0.29 : 0.,
            state.range( 1 ) != 0 ? 0.41 : 0. } };
        for ( index_t t = 0; t < solid.nb_polyhedra(); t++ )
        {
            quarn::internal::TetrahedronCorners parametric;
            for ( quarn::local_index_t k = 0; k < 4; k++ )
            {
                parametric[k]
                    = solid.point( solid.polyhedron_vertex( { t, k } ) )
                    + shift;
            }
            corners->set_value( t, parametric );
        }
        index_t nb_hexahedra { 0 };
        for ( auto _ : state )
        {
            nb_hexahedra = quarn::internal::count_hex_candidates(
                frame_field, *corners, *singularities );
        }
        state.counters["tetrahedra"] = solid.nb_polyhedra();
        state.counters["hexahedra"] = nb_hexahedra;
        state.counters["peak_MiB"] = quarn::bench::peak_rss_mib();
    }
    // 6 n^3 tetrahedra before conditioning: 20 250 and 196 608.
    BENCHMARK( extract_hex_candidates )
        ->ArgNames( { "n", "shifted" } )
        ->Args( { 15, 1 } )
        ->Args( { 15, 0 } )
        ->Args( { 32, 1 } )
        ->Args( { 32, 0 } )
        ->Iterations( 1 )
        ->MeasureProcessCPUTime()
        ->Unit( benchmark::kSecond );
} // namespace

BENCHMARK_MAIN();
