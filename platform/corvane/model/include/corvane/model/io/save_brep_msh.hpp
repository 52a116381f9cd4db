#pragma once

#include <string_view>

#include <corvane/model/brep.hpp>

namespace quarn
{
    // Writes the model as an ASCII gmsh MSH 4.1 file that load_brep_msh
    // and gmsh read back. Component k of each kind is entity k + 1 of the
    // matching dimension, bounded by its boundary components; named
    // components get a physical group of their own carrying the name.
    // Unique vertex u is node u + 1, listed under the lowest-dimension
    // component holding it; a mesh vertex linked to no unique vertex gets
    // a node of its own after those. Internal relations are not written:
    // the shared nodes carry them. Surfaces must hold triangles or
    // quadrangles and blocks tetrahedra or hexahedra. The file appears complete
    // or not at all. Throws CorvaneException when the model cannot be written.
    void save_brep_msh( const BRep& brep, std::string_view filename );
} // namespace quarn
