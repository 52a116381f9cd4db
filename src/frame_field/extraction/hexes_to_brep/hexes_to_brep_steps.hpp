#pragma once

#include "../hexes.hpp"
#include "hexes_to_brep_context.hpp"

namespace quarn::detail
{
    // The steps that build the output model, in the order they must run.
    // Each walks the output components in model order and their mesh
    // vertices in index order, so the output never depends on scheduling.

    // Each block meshed with its hexahedra: a vertex per hexahedral vertex
    // the block uses, pulled into the input block, linked to the unique
    // vertex of the same index.
    void build_block_meshes( HexesToBRepContext& context, const Hexes& hexes );

    // A block vertex within tolerance of an input corner becomes that
    // corner's only vertex.
    void build_corners( HexesToBRepContext& context );

    // Corner vertices go on every line of their corner; other block
    // vertices within tolerance of a line go on the nearest one, projected.
    void build_line_vertices( HexesToBRepContext& context );

    // Block edges whose two ends lie on one line become edges of that line.
    void build_line_edges( HexesToBRepContext& context );

    // Every surface mesh replaced by an empty polygonal one; the trees of the
    // input surface meshes built for the next two steps.
    void reset_surface_meshes( HexesToBRepContext& context );

    // Line vertices go on the surfaces of their lines; other block vertices
    // within tolerance of a surface go on the nearest one, projected.
    void build_surface_vertices( HexesToBRepContext& context );

    // Block facets whose four vertices lie on one surface become oriented
    // quadrangles of that surface.
    void build_surface_polygons( HexesToBRepContext& context );

    // Every unique vertex moved to its corner, line or surface point, in
    // that order, so that the block vertices follow.
    void move_to_final_positions( HexesToBRepContext& context );
} // namespace quarn::detail
