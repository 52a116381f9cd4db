#pragma once

#include <corvane/model/brep.hpp>

namespace quarn::internal
{
    struct HexDominantFillingReport
    {
        index_t hexahedra { 0 };
        index_t pyramids { 0 };
        index_t tetrahedra { 0 };
        // Pyramids lowered below their usual height where the cavity is
        // thin.
        index_t lowered_pyramids { 0 };
        // Pairs of pyramids sharing their apex in a sharp wedge of the
        // cavity.
        index_t shared_apexes { 0 };
        // Hexahedra left out because the cavity next to them could not be
        // meshed with them (their space is filled instead).
        index_t removed_hexahedra { 0 };
    };

    // Whether this build can fill cavities (the constrained
    // tetrahedralization is an optional component).
    [[nodiscard]] bool can_fill_hexahedral_cavities();

    // A hex-dominant model of the whole volume: the hexahedra of
    // `hexahedral` (built from `tetrahedral`, whose components it copies
    // in order) kept as they are, a pyramid on each of their faces that
    // borders the part of a block they leave empty, and tetrahedra in that
    // part, all conformal; the surfaces, lines and corners carry the
    // hexahedra's faces, edges and vertices where they reach them and the
    // tetrahedral model's elsewhere. The hexahedra's vertices are not moved.
    // Where the hexahedra came from does not matter. Hexahedra next to
    // which the cavity cannot be meshed (a face the surface cannot take,
    // a pyramid that cuts another face) are left out and their space
    // filled too. Fails with CorvaneException when that does not help.
    [[nodiscard]] BRep fill_hexahedral_cavities( const BRep& tetrahedral,
        const BRep& hexahedral, HexDominantFillingReport* report = nullptr );
} // namespace quarn::internal
