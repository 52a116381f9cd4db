#pragma once

#include <corvane/model/brep.hpp>

#include "hexes.hpp"

namespace quarn
{
    class FrameField;
} // namespace quarn

namespace quarn::detail
{
    // The output model: the input's components copied, blocks meshed with
    // the hexahedra, corners, lines and surfaces rebuilt on the hexahedral
    // vertices. Unique vertex i of the output is vertex i of hexes.mesh.
    // The frame field must carry the metric (directions of length h): its
    // frames give the tolerance within which a vertex snaps to the input
    // model's corners, lines and surfaces. Two hexahedral vertices near one
    // input corner raise a CorvaneException.
    [[nodiscard]] BRep build_hexahedral_brep(
        const FrameField& frame_field, const Hexes& hexes );
} // namespace quarn::detail
