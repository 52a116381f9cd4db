/*
 * Sets up the shared state for all the steps. It copies the input model's components into the
 * output, keeps the mapping from input to output ids, and builds the per-component work maps keyed
 * by output id.
 */
#include "hexes_to_brep_context.hpp"

#include <quarn/numerics/frame_field/frame_field.hpp>

#include "../tolerance_frame.hpp"

namespace quarn::detail
{
    // Members initialize in declaration order: output before builder, and builder before modifier
    // and mapping. mapping needs builder to have copied the components first.
    HexesToBRepContext::HexesToBRepContext( const FrameField& field )
        : frame_field( field )
        , input( field.brep() )
        , tolerance( extraction_tolerance_frame( field ) )
        , builder( output )
        , modifier( output, builder )
        , mapping( builder.copy_components( input ) )
    {
        for ( const auto& corner : input.corners() )
        {
            // The input corner is kept by pointer so later steps can read its point and lines from
            // the output corner's id.
            input_corners.emplace(
                output_id( corner.component_type_static(), corner.id() ),
                &corner );
        }
        for ( const auto& line : input.lines() )
        {
            const auto& id
                = output_id( line.component_type_static(), line.id() );
            // The line's mesh builder is created once here and reused by both line steps.
            lines.emplace(
                id, LineWork { &line, builder.line_mesh_builder( id ) } );
        }
        for ( const auto& surface : input.surfaces() )
        {
            // Only the input pointer is set here. The mesh, builder and quadrangle state are
            // filled by later steps.
            surfaces[output_id( surface.component_type_static(), surface.id() )]
                .input
                = &surface;
        }
        for ( const auto& block : output.blocks() )
        {
            // Each block gets an empty BlockWork, and build_block_meshes gives it a builder later.
            blocks.try_emplace( block.id() );
        }
    }
} // namespace quarn::detail
