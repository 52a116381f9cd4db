#pragma once

#include <string_view>

#include <corvane/mesh/solid_mesh.hpp>

namespace quarn
{
    // Writes the solid as a VTK unstructured grid (.vtu) with its vertex and
    // polyhedron attributes of type double, int, index_t, bool, Point<3> and
    // Vector<3>, for viewing in ParaView. The file appears complete or not
    // at all: it is written aside, then renamed. Throws CorvaneException
    // when the file cannot be written.
    void save_solid_mesh_vtu(
        const SolidMesh< 3 >& solid, std::string_view filename );
} // namespace quarn
