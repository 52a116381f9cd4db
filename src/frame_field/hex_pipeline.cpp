/*
 * Each stage is a name and a plain function pointer over a state struct, so the stage lists are
 * constant arrays. run_stages walks such a list in order, timing each stage and recording it under
 * its name. FieldRun carries the model, metric and report, and its optional frame field and
 * parameterization are emplaced by the stages that build them, so FIELD_STAGES must keep its
 * order. Extraction carries the charts, counts, tolerance and hexahedra from the candidates to the
 * finished model. extract_elements runs all seven extraction stages and takes the model;
 * mesh_with_hexahedra runs the field stages, then all extraction stages or only the first two, and
 * measures the result.
 */
#include "hex_pipeline.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <corvane/basic/logger.hpp>
#include <corvane/basic/timer.hpp>
#include <corvane/mesh/hexahedron_quality.hpp>
#include <corvane/mesh/io/hybrid_solid_file.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/frame_field_parameterization.hpp>
#include <quarn/numerics/frame_field/frame_field_smoother.hpp>

#include "extraction/boundary_gaps.hpp"
#include "extraction/hex_candidates.hpp"
#include "extraction/hexes_filter.hpp"
#include "extraction/quality_floor.hpp"
#include "extraction/tolerance_frame.hpp"
#include "extraction/vertex_blocks.hpp"
#include "extraction/well_hexes.hpp"
#include "parameterization/frame_field_parameterization_impl.hpp"
#include "parameterization/singular_facets.hpp"
#include "solid_vertex_search.hpp"
#include "stage_clock.hpp"

// The hex-meshing pipeline, written once as two ordered lists of stages: the
// frame-field stages, which end with a parameterization, and the extraction
// stages, which read only the charts the parameterization hands on. The
// tools' driver runs both lists; the parameterization's extract_elements
// runs the second.
namespace quarn::detail
{
    namespace
    {
        using internal::HexMeshingDepth;
        using internal::HexMeshingReport;
        using internal::HexMeshingResult;

        // File that save_debug_file writes the hexahedral mesh to, relative to the working
        // directory, on every run that goes through all extraction stages.
        constexpr std::string_view DEBUG_FILE = "hexes.cv_hso3d";

        // What the extraction stages hand on to each other.
        struct Extraction
        {
            ParametricCharts charts;
            // The caller's counts, or extract_elements's local ones when no report is given. Each
            // stage writes its numbers here.
            ExtractionReport& counts;
            // Quality floor passed on to build_model.
            double min_scaled_jacobian;
            // The merging tolerance, once the metric is applied.
            Frame< 3 > tolerance {};
            // Filled by find_candidates; the later stages filter this mesh and add to it in place.
            Hexes hexes {};
            std::vector< index_t > well_hexes {};
            // Set only by build_model, the last stage, so it holds a value only after all stages
            // have run.
            std::optional< BRep > model {};
        };

        // Hexahedra from the parametric cells, at the metric's size.
        void find_candidates( Extraction& run )
        {
            auto& frame_field = run.charts.frame_field;
            // The metric goes on first, so the tolerance and the candidate hexahedra are both at
            // the metric's size.
            frame_field.apply_metric( run.charts.metric );
            run.tolerance = extraction_tolerance_frame( frame_field );
            run.hexes = extract_hex_candidates(
                frame_field, run.charts.corners, run.charts.singularities );
            run.counts.candidate_hexes = run.hexes.mesh->nb_polyhedra();
        }

        void filter_candidates( Extraction& run )
        {
            run.counts.first_filter = filter_hexes( run.hexes, run.tolerance );
            run.counts.filtered_hexes = run.hexes.mesh->nb_polyhedra();
        }

        void close_gaps( Extraction& run )
        {
            // The vertex search and vertex blocks are built on the mesh as the first filter left
            // it.
            const auto vertex_search = solid_vertex_search( *run.hexes.mesh );
            const auto vertex_blocks
                = compute_blocks_containing_vertices( run.hexes );
            close_boundary_gaps( run.hexes, vertex_search, *vertex_blocks,
                run.charts.frame_field, run.charts.vertex_search,
                run.charts.frame_field.brep() );
            // The hexahedra the gap closing added: the count now, less the count the first filter
            // left.
            run.counts.gap_hexes
                = run.hexes.mesh->nb_polyhedra() - run.counts.filtered_hexes;
        }

        void filter_after_gaps( Extraction& run )
        {
            run.counts.second_filter = filter_hexes( run.hexes, run.tolerance );
        }

        void add_wells( Extraction& run )
        {
            {
                // The search and blocks live only in this block, so they are released before the
                // well intersections are filtered.
                const auto vertex_search
                    = solid_vertex_search( *run.hexes.mesh );
                const auto vertex_blocks
                    = compute_blocks_containing_vertices( run.hexes );
                Logger::trace(
                    "[FrameFieldParameterization] Extracting well hexes" );
                run.well_hexes = extract_well_hexes( run.hexes,
                    run.charts.frame_field.brep(), run.charts.metric,
                    vertex_search, *vertex_blocks );
                // Deletes this attribute from the mesh's vertices before filter_well_intersections
                // runs.
                run.hexes.mesh->vertex_attribute_manager().delete_attribute(
                    BLOCKS_CONTAINING_VERTICES_ATTRIBUTE );
            }
            // Taken before filter_well_intersections, which also receives this list.
            run.counts.well_hexes
                = static_cast< index_t >( run.well_hexes.size() );
            run.counts.well_intersections = filter_well_intersections(
                run.hexes, run.tolerance, run.well_hexes );
            // Final count, after every filter has run.
            run.counts.final_hexes = run.hexes.mesh->nb_polyhedra();
        }

        void save_debug_file( Extraction& run )
        {
            save_hybrid_solid( *run.hexes.mesh, DEBUG_FILE );
        }

        void build_model( Extraction& run )
        {
            run.model = build_hexahedral_brep_above( run.charts.frame_field,
                run.hexes, run.min_scaled_jacobian,
                run.counts.low_quality_hexes );
        }

        // A named step on the data `Run` hands from stage to stage.
        template < typename Run >
        struct Stage
        {
            std::string_view name;
            // A plain function pointer rather than a std::function lets the stage arrays be
            // constexpr.
            void ( *run )( Run& );
        };

        // Runs the first `nb_stages` stages in order, timing each.
        template < typename Run, std::size_t size >
        void run_stages( const std::array< Stage< Run >, size >& stages,
            std::size_t nb_stages, Run& run, StageClock& clock )
        {
            // Expects nb_stages no greater than size; the stages past nb_stages are skipped.
            for ( std::size_t s = 0; s < nb_stages; ++s )
            {
                stages[s].run( run );
                // Laps after each stage, so each stage's seconds are recorded under its own name.
                clock.lap( std::string { stages[s].name } );
            }
        }

        // In order; each stage reads what the ones before it left.
        constexpr std::array< Stage< Extraction >, 7 > EXTRACTION_STAGES { {
            { "candidates", &find_candidates },
            { "first_filter", &filter_candidates },
            { "gap_closing", &close_gaps },
            { "second_filter", &filter_after_gaps },
            { "wells", &add_wells },
            { "debug_file", &save_debug_file },
            { "hexahedral_model", &build_model },
        } };

        // HexMeshingDepth::filtered_candidates stops after the first
        // cleaning.
        constexpr std::size_t FILTERED_CANDIDATE_STAGES { 2 };

        // Runs the first `nb_stages` extraction stages, timing each.
        void run_extraction( Extraction& run, std::size_t nb_stages )
        {
            // The timer gives the total for the trace message, while the clock records per-stage
            // seconds in the extraction counts.
            const Timer timer;
            StageClock clock { run.counts.stage_seconds };
            Logger::trace( "[FrameFieldParameterization] Extracting elements" );
            run_stages( EXTRACTION_STAGES, nb_stages, run, clock );
            Logger::trace(
                "[FrameFieldParameterization] Extraction completed in ",
                timer.duration() );
        }

        // What the frame-field stages hand on to each other. The
        // parameterization goes before the frame field, whose frames its
        // destructor brings back to unit length.
        struct FieldRun
        {
            // References to the caller's model, metric and report, which must outlive the run.
            BRep& model;
            const Metric< 3 >& metric;
            HexMeshingReport& report;
            // Empty until build_frame_field and parameterize emplace them. Later stages
            // dereference them, so the field stages must run in their listed order.
            std::optional< FrameField > frame_field {};
            std::optional< FrameFieldParameterizationImpl > parameterization {};
        };

        double solid_volume( const SolidMesh< 3 >& solid )
        {
            double volume { 0 };
            for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
            {
                volume += solid.polyhedron_volume( p );
            }
            return volume;
        }

        void build_frame_field( FieldRun& run )
        {
            // Built from the model; the tetrahedra count and volume for the report are read from
            // its solid mesh.
            const auto& frame_field = run.frame_field.emplace( run.model );
            run.report.tetrahedra = frame_field.solid().nb_polyhedra();
            run.report.model_volume = solid_volume( frame_field.solid() );
        }

        void smooth_frame_field( FieldRun& run )
        {
            FrameFieldSmoother smoother { *run.frame_field };
            smoother.add_brep_constraint( 1.0 );
            smoother.smooth_frame_field();
        }

        void count_singular_facets( const FrameField& frame_field,
            const ReadOnlyAttribute< bool >& singularities,
            HexMeshingReport& report )
        {
            const auto& facets = frame_field.solid().facets();
            for ( index_t f = 0; f < facets.nb_facets(); ++f )
            {
                if ( !singularities.value( f ) )
                {
                    continue;
                }
                ++report.singular_facets;
                if ( !frames_match_around_facet(
                         frame_field, facets.facet_vertices( f ) ) )
                {
                    ++report.frame_singular_facets;
                }
            }
        }

        void parameterize( FieldRun& run )
        {
            // Needs the frame field that build_frame_field emplaced and that smoothing has already
            // run on.
            auto& parameterization
                = run.parameterization.emplace( *run.frame_field, run.metric );
            parameterization.compute_parameterization();
            count_singular_facets( *run.frame_field,
                parameterization.singularities(), run.report );
        }

        constexpr std::array< Stage< FieldRun >, 3 > FIELD_STAGES { {
            { "frame_field", &build_frame_field },
            { "smoothing", &smooth_frame_field },
            { "parameterization", &parameterize },
        } };

        // Hexahedra count, volume and scaled Jacobians of solids.
        void measure_hexahedra( HexMeshingReport& report,
            absl::Span< const SolidMesh< 3 >* const > solids )
        {
            double jacobian_sum { 0 };
            // Starts at the largest double so that the first hexahedron sets it.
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
            // No hexahedra: the minimum is set to 0 and the mean left at its default, with no
            // division.
            if ( report.hexahedra == 0 )
            {
                report.min_scaled_jacobian = 0;
                return;
            }
            report.mean_scaled_jacobian = jacobian_sum / report.hexahedra;
        }
    } // namespace

    BRep extract_elements( const ParametricCharts& charts,
        ExtractionReport* report, double min_scaled_jacobian )
    {
        ExtractionReport local_report;
        // Without a report, the counts go into local_report and are dropped on return.
        Extraction run { charts, report ? *report : local_report,
            min_scaled_jacobian };
        // All stages run, so build_model has set the model that is moved out.
        run_extraction( run, EXTRACTION_STAGES.size() );
        return std::move( *run.model );
    }
} // namespace quarn::detail

namespace quarn
{
    BRep FrameFieldParameterization::extract_elements() const
    {
        // Runs every extraction stage on the implementation's charts, leaving the other arguments
        // at their defaults.
        return detail::extract_elements( impl_->charts() );
    }

    namespace internal
    {
        HexMeshingResult mesh_with_hexahedra( BRep& model,
            const Metric< 3 >& metric, HexMeshingDepth depth,
            double min_scaled_jacobian )
        {
            HexMeshingResult result;
            auto& report = result.report;
            // Each field stage laps on this clock under its own name, then a single lap covers the
            // whole extraction. The extraction's own stages are timed in report.extraction
            // instead.
            detail::StageClock clock { report.stage_seconds, "[HexMeshing]" };
            detail::FieldRun field { model, metric, report };
            // All three field stages always run, leaving the parameterization whose charts feed
            // the extraction.
            detail::run_stages( detail::FIELD_STAGES,
                detail::FIELD_STAGES.size(), field, clock );
            detail::Extraction extraction { field.parameterization->charts(),
                report.extraction, min_scaled_jacobian };
            const bool whole = depth == HexMeshingDepth::hexahedral_model;
            // Full depth runs all seven extraction stages; otherwise only the candidates and the
            // first filter run.
            detail::run_extraction( extraction,
                whole ? detail::EXTRACTION_STAGES.size()
                      : detail::FILTERED_CANDIDATE_STAGES );
            clock.lap( "extraction" );
            // Without a model, the filtered candidate mesh is the one measured.
            if ( !whole )
            {
                const SolidMesh< 3 >* solid = extraction.hexes.mesh.get();
                detail::measure_hexahedra( report, { &solid, 1 } );
                return result;
            }
            // Moved out of the extraction state into the result before its blocks are measured.
            result.hexahedral_model = std::move( *extraction.model );
            std::vector< const SolidMesh< 3 >* > solids;
            for ( const auto& block : result.hexahedral_model->blocks() )
            {
                solids.push_back( &block.mesh() );
            }
            detail::measure_hexahedra( report, solids );
            return result;
        }
    } // namespace internal
} // namespace quarn
