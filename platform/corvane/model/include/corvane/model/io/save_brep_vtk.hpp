#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <corvane/model/brep.hpp>

namespace quarn
{
    // Writes the model for viewing in ParaView as four VTK XML files, one
    // per component kind, each holding every component of that kind:
    // `prefix`_corners.vtp (vertex cells), `prefix`_lines.vtp (line cells),
    // `prefix`_surfaces.vtp (polygons) and `prefix`_blocks.vtu (polyhedra).
    // Each component keeps its own mesh vertices; the cell data
    // "component_index" is the component's position among those of its kind
    // and the point data "unique_vertex" the vertex's unique vertex (NO_ID
    // when unlinked). Each file appears complete or not at all. Returns the
    // files written; throws CorvaneException when one cannot be written.
    std::vector< std::string > save_brep_vtk(
        const BRep& brep, std::string_view prefix );
} // namespace quarn
