/*
 * Runs the whole hex-meshing pipeline in sequence and fills a report of counts, volumes, quality
 * and per-stage seconds. A frame field is built from the model, smoothed and parameterized, and
 * the parameterization's singular facets are counted. Then either the candidate hexahedra are
 * extracted and filtered once, or extract_elements builds the full hexahedral model. Whichever
 * hexahedra result are measured for count, volume and scaled Jacobians. The StageClock lap after
 * each step records that step's time under its name.
 */
#include "hex_meshing.hpp"

#include <algorithm>
#include <limits>

#include <corvane/basic/logger.hpp>
#include <corvane/basic/timer.hpp>
#include <corvane/mesh/hexahedron_quality.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/frame_field_parameterization.hpp>
#include <quarn/numerics/frame_field/frame_field_smoother.hpp>

#include "extraction/hex_candidates.hpp"
#include "extraction/hexes_filter.hpp"
#include "extraction/tolerance_frame.hpp"
#include "parameterization/frame_field_parameterization_impl.hpp"
#include "parameterization/singular_facets.hpp"
#include "stage_clock.hpp"

namespace quarn::detail
{
    namespace
    {
        // Total volume of the model's solid mesh. The report's covered share divides the
        // hexahedra's volume by it.
        double solid_volume( const SolidMesh< 3 >& solid )
        {
            double volume { 0 };
            for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
            {
                volume += solid.polyhedron_volume( p );
            }
            return volume;
        }

        // Every facet the parameterization flags counts as singular. Those around which the frames
        // also fail to match count again as frame-singular.
        void count_singular_facets(
            const detail::FrameFieldParameterizationImpl& parameterization,
            HexMeshingReport& report )
        {
            const auto& facets = parameterization.solid().facets();
            for ( index_t f = 0; f < facets.nb_facets(); ++f )
            {
                if ( !parameterization.singularities().value( f ) )
                {
                    continue;
                }
                ++report.singular_facets;
                if ( !frames_match_around_facet( parameterization.frame_field(),
                         facets.facet_vertices( f ) ) )
                {
                    ++report.frame_singular_facets;
                }
            }
        }

        // Hexahedra count, volume and scaled Jacobians of solids.
        void measure_hexahedra( HexMeshingReport& report,
            absl::Span< const SolidMesh< 3 >* const > solids )
        {
            double jacobian_sum { 0 };
            // Starts at the largest double so that the first hexahedron sets it. Polyhedra of
            // other types are skipped.
            report.min_scaled_jacobian = std::numeric_limits< double >::max();
            for ( const auto* solid : solids )
            {
                for ( index_t p = 0; p < solid->nb_polyhedra(); ++p )
                {
                    if ( solid->polyhedron_type( p )
                        != PolyhedronType::hexahedron )
                    {
                        continue;
                    }
                    const auto jacobian
                        = hexahedron_scaled_jacobian( *solid, p );
                    report.min_scaled_jacobian
                        = std::min( report.min_scaled_jacobian, jacobian );
                    jacobian_sum += jacobian;
                    report.hexahedral_volume += solid->polyhedron_volume( p );
                    ++report.hexahedra;
                }
            }
            // With no hexahedra the minimum falls back to 0 and the mean keeps its default. The
            // report then never holds the sentinel maximum, and no division by zero happens.
            if ( report.hexahedra == 0 )
            {
                report.min_scaled_jacobian = 0;
                return;
            }
            report.mean_scaled_jacobian = jacobian_sum / report.hexahedra;
        }
    } // namespace

    HexMeshingResult mesh_with_hexahedra( BRep& model,
        const Metric< 3 >& metric, HexMeshingDepth depth,
        double min_scaled_jacobian )
    {
        HexMeshingResult result;
        auto& report = result.report;
        StageClock timer { report.stage_seconds, "[HexMeshing]" };
        FrameField frame_field { model };
        report.tetrahedra = frame_field.solid().nb_polyhedra();
        report.model_volume = solid_volume( frame_field.solid() );
        timer.lap( "frame_field" );
        {
            FrameFieldSmoother smoother { frame_field };
            smoother.add_brep_constraint( 1.0 );
            smoother.smooth_frame_field();
        }
        timer.lap( "smoothing" );
        detail::FrameFieldParameterizationImpl parameterization { frame_field,
            metric };
        parameterization.compute_parameterization();
        count_singular_facets( parameterization, report );
        timer.lap( "parameterization" );

        if ( depth == HexMeshingDepth::filtered_candidates )
        {
            // The metric is applied before extracting, so the candidates and the merging tolerance
            // are both at the metric's size.
            frame_field.apply_metric( metric );
            auto hexes = extract_hex_candidates( frame_field,
                parameterization.corners(), parameterization.singularities() );
            report.extraction.candidate_hexes = hexes.mesh->nb_polyhedra();
            timer.lap( "candidates" );
            report.extraction.first_filter = filter_hexes(
                hexes, extraction_tolerance_frame( frame_field ) );
            report.extraction.filtered_hexes = hexes.mesh->nb_polyhedra();
            timer.lap( "filter" );
            // A one-element span over the candidate mesh.
            const SolidMesh< 3 >* solid = hexes.mesh.get();
            measure_hexahedra( report, { &solid, 1 } );
            return result;
        }

        // Full path: the hexahedral model, without the hexahedra below the floor, with the
        // extraction counts written into the report.
        result.hexahedral_model = extract_elements(
            parameterization, &report.extraction, min_scaled_jacobian );
        timer.lap( "extraction" );
        std::vector< const SolidMesh< 3 >* > solids;
        // Every block's mesh is measured together, so the report covers the whole model.
        for ( const auto& block : result.hexahedral_model->blocks() )
        {
            solids.push_back( &block.mesh() );
        }
        measure_hexahedra( report, solids );
        return result;
    }
} // namespace quarn::detail
