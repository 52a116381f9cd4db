#pragma once

#include <string_view>

#include <corvane/model/brep.hpp>

namespace quarn
{
    // Reads a gmsh MSH 4.1 file, ASCII or little-endian binary with 8-byte
    // size_t, into a model:
    //   - points, curves, surfaces and volumes of $Entities become corners,
    //     lines, surfaces and blocks, in file order; without $Entities, the
    //     entities named by the node and element blocks, in order of
    //     appearance;
    //   - each bounding list gives boundary relations (signs ignored,
    //     repeated entries once);
    //   - entities embedded in a surface or a volume, which MSH files show
    //     only by sharing nodes with the host's elements, become internal
    //     relations: every entity whose elements use only the host's nodes
    //     and do not all lie on the host's boundary is internal to it (an
    //     embedded curve, the point ending it inside the host, the curves
    //     around an embedded surface);
    //   - a physical group holding a single entity names its component;
    //   - points (type 15), lines (1), triangles (2), quadrangles (3, the
    //     surface then becomes polygonal), tetrahedra (4, turned
    //     positive if needed) and hexahedra (5, the block then becomes a
    //     hybrid solid, its tetrahedra first) make the component meshes, with
    //     adjacencies computed;
    //   - each node some element uses becomes one unique vertex, numbered
    //     by increasing node tag, linked to one vertex in each component
    //     mesh whose elements use it.
    // Other sections are skipped. A missing, truncated, malformed or
    // unsupported file (other version, big-endian, partitioned, higher-
    // order elements, prisms or pyramids, repeated or misplaced
    // sections) raises a CorvaneException naming the file and the fault.
    [[nodiscard]] BRep load_brep_msh( std::string_view filename );
} // namespace quarn
