#pragma once

#include <vector>

#include <corvane/model/brep.hpp>
#include <quarn/numerics/frame_field/internal/hex_meshing.hpp>

#include "hexes.hpp"

namespace quarn
{
    class FrameField;
} // namespace quarn

namespace quarn::detail
{
    using internal::NO_QUALITY_FLOOR;

    // The hexahedral model (build_hexahedral_brep) without the hexahedra
    // whose scaled Jacobian in the model, once their vertices sit on the
    // model's corners, lines and surfaces, is below `min_scaled_jacobian`:
    // they leave `hexes` and the model is built again, since removing them
    // changes which vertices snap to the model. A hexahedron worsened by a
    // later round is removed in turn, for a few rounds at most. Returns the
    // model; `removed` counts the hexahedra taken out.
    [[nodiscard]] BRep build_hexahedral_brep_above(
        const FrameField& frame_field, Hexes& hexes, double min_scaled_jacobian,
        index_t& removed );

    // Removes the marked hexahedra and their unused vertices from `hexes`;
    // both block maps follow the new numbering, keeping their order.
    void remove_hexes( Hexes& hexes, const std::vector< bool >& to_remove );
} // namespace quarn::detail
