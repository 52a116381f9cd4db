#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <corvane/model/brep.hpp>

namespace quarn::apps
{
    // What a model's tetrahedra tell about the work ahead.
    struct TetrahedraMeasures
    {
        index_t tetrahedra { 0 };
        double volume { 0 };
        double mean_edge { 0 };
        // The longest edge, and where its tetrahedron lies.
        double max_edge { 0 };
        std::string max_edge_place;
    };

    // How messages name a block: "volume 'name'", or "volume 2" (counting
    // from 1 in the model's order) for a block without a name.
    [[nodiscard]] std::string volume_label(
        const BRep& model, const Block3D& block );

    // Checks every tetrahedron of every block, in block order then element
    // order, and stops at the first one that cannot be meshed: two of its
    // points coincide, or it is flat or inverted (non-positive volume, the
    // MSH orientation), or two vertices of a block share a position. The
    // InputError names the block, the element and its position.
    [[nodiscard]] TetrahedraMeasures check_tetrahedra( const BRep& model );

    // Refuses, before any heavy work, target lengths along x, y and z that
    // cannot work on these tetrahedra: more hexahedra (volume / product of
    // the lengths) than the memory available to the process holds, or a
    // length so much shorter than the tetrahedra's edges that the
    // parameterization cannot resolve it. Each InputError says what to
    // change.
    void check_target_size( const TetrahedraMeasures& measures,
        const std::array< double, 3 >& lengths );

    // The memory this process may use: the machine's physical memory, or
    // less under an address-space limit (ulimit -v).
    [[nodiscard]] double physical_memory_bytes();
} // namespace quarn::apps
