/*
 * Builds the hexahedral output model by running every step on one shared context, in the order the
 * later steps rely on, then hands back the output that the context owns.
 */
#include "hexes_to_brep.hpp"

#include <utility>

#include "hexes_to_brep/hexes_to_brep_steps.hpp"

namespace quarn::detail
{
    BRep build_hexahedral_brep(
        const FrameField& frame_field, const Hexes& hexes )
    {
        HexesToBRepContext context { frame_field };
        // Making one unique vertex per hexahedral vertex ties hexahedral vertex i to unique vertex
        // i for every later linking step.
        context.builder.create_unique_vertices( hexes.mesh->nb_vertices() );
        build_block_meshes( context, hexes );
        build_corners( context );
        build_line_vertices( context );
        build_line_edges( context );
        reset_surface_meshes( context );
        build_surface_vertices( context );
        build_surface_polygons( context );
        move_to_final_positions( context );
        return std::move( context.output );
    }
} // namespace quarn::detail
