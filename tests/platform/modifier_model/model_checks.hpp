#pragma once

#include <functional>
#include <string>
#include <vector>

#include <corvane/geometry/point.hpp>
#include <corvane/model/brep.hpp>

namespace quarn::test
{
    // Which tetrahedra of a block count; empty for all of them.
    using ActiveTetrahedra
        = std::function< bool( const Block3D&, index_t tetrahedron ) >;

    // Every way in which the model is not whole, one line each; empty for a
    // consistent model. Only active tetrahedra are looked at, and the mesh
    // queries around vertices must see exactly those.
    [[nodiscard]] std::vector< std::string > model_problems(
        const BRep& brep, const ActiveTetrahedra& active = {} );

    // The summed volume of the active tetrahedra of a block.
    [[nodiscard]] double active_volume(
        const Block3D& block, const ActiveTetrahedra& active = {} );

    // The position of a unique vertex, read from its first component vertex.
    [[nodiscard]] Point< 3 > unique_vertex_point(
        const BRep& brep, index_t unique_vertex );
} // namespace quarn::test
