/*
 * Turns a frame-field parameterization into a hexahedral B-rep model through a fixed chain of
 * stages that pass one Hexes working mesh along. Candidate hexahedra are followed from the
 * parametric cells, then cleaned by filter_hexes. Hexahedra are then added across the gaps along
 * block boundaries, and the result is cleaned again. Columns along the wells are added last and
 * win a final intersection pass. Every stage writes its counts and lap time into the caller's
 * report, or into a local one that is thrown away. The mesh is saved to a debug file before the
 * model is built.
 */
#include "element_extraction.hpp"

#include <memory>
#include <vector>

#include <corvane/basic/logger.hpp>
#include <corvane/basic/timer.hpp>
#include <corvane/geometry/nn_search.hpp>
#include <corvane/mesh/io/hybrid_solid_file.hpp>

#include "../solid_vertex_search.hpp"
#include "../stage_clock.hpp"
#include "boundary_gaps.hpp"
#include "hex_candidates.hpp"
#include "tolerance_frame.hpp"
#include "vertex_blocks.hpp"
#include "well_hexes.hpp"

namespace quarn::detail
{
    namespace
    {
        constexpr std::string_view DEBUG_FILE = "hexes.cv_hso3d";
    } // namespace

    BRep extract_elements( const detail::FrameFieldParameterizationImpl& impl,
        ExtractionReport* report, double min_scaled_jacobian )
    {
        const Timer timer;
        ExtractionReport local_report;
        // With no report given, the counts go to local_report, so no stage has to check for null.
        auto& counts = report ? *report : local_report;
        StageClock clock { counts.stage_seconds };
        Logger::trace( "[FrameFieldParameterization] Extracting elements" );
        auto& frame_field = impl.frame_field();
        // The metric is applied before anything reads the field, so the tolerance frame and every
        // later stage see the field as modified here.
        frame_field.apply_metric( impl.metric() );
        const auto tolerance = extraction_tolerance_frame( frame_field );

        auto hexes = extract_hex_candidates(
            frame_field, impl.corners(), impl.singularities() );
        counts.candidate_hexes = hexes.mesh->nb_polyhedra();
        clock.lap( "candidates" );
        counts.first_filter = filter_hexes( hexes, tolerance );
        counts.filtered_hexes = hexes.mesh->nb_polyhedra();
        clock.lap( "first_filter" );

        {
            // Scoped so that the vertex search and the block attribute are dropped before the
            // second filter replaces the mesh they index.
            const auto vertex_search = solid_vertex_search( *hexes.mesh );
            const auto vertex_blocks
                = compute_blocks_containing_vertices( hexes );
            close_boundary_gaps( hexes, vertex_search, *vertex_blocks,
                frame_field, impl.vertex_search(), impl.brep() );
            // This is the growth over filtered_hexes, read before the second filter removes
            // anything.
            counts.gap_hexes
                = hexes.mesh->nb_polyhedra() - counts.filtered_hexes;
        }
        clock.lap( "gap_closing" );
        counts.second_filter = filter_hexes( hexes, tolerance );
        clock.lap( "second_filter" );

        std::vector< index_t > well_hexes;
        {
            // This is rebuilt rather than reused from the gap stage, because the second filter
            // replaced the mesh and renumbered its vertices and hexahedra.
            const auto vertex_search = solid_vertex_search( *hexes.mesh );
            const auto vertex_blocks
                = compute_blocks_containing_vertices( hexes );
            Logger::trace(
                "[FrameFieldParameterization] Extracting well hexes" );
            well_hexes = extract_well_hexes( hexes, impl.brep(), impl.metric(),
                vertex_search, *vertex_blocks );
            // The attribute added by compute_blocks_containing_vertices is removed once the well
            // hexahedra are found, so it does not outlive the lookup that needed it.
            hexes.mesh->vertex_attribute_manager().delete_attribute(
                BLOCKS_CONTAINING_VERTICES_ATTRIBUTE );
        }
        counts.well_hexes = static_cast< index_t >( well_hexes.size() );
        // The indices in well_hexes are still valid here, because nothing touched the mesh after
        // extract_well_hexes returned them.
        counts.well_intersections
            = filter_well_intersections( hexes, tolerance, well_hexes );
        counts.final_hexes = hexes.mesh->nb_polyhedra();
        clock.lap( "wells" );

        save_hybrid_solid( *hexes.mesh, DEBUG_FILE );
        clock.lap( "debug_file" );
        auto brep = build_hexahedral_brep_above(
            frame_field, hexes, min_scaled_jacobian, counts.low_quality_hexes );
        clock.lap( "hexahedral_model" );
        Logger::trace( "[FrameFieldParameterization] Extraction completed in ",
            timer.duration() );
        return brep;
    }
} // namespace quarn::detail

namespace quarn
{
    BRep detail::FrameFieldParameterizationImpl::extract_elements() const
    {
        // This runs with the defaults: no report and no quality floor.
        return detail::extract_elements( *this );
    }
} // namespace quarn
