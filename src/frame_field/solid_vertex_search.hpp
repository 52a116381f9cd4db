#pragma once

#include <vector>

#include <corvane/geometry/nn_search.hpp>
#include <corvane/mesh/solid_mesh.hpp>

namespace quarn::detail
{
    // Nearest-vertex queries over a solid: point i of the search is vertex i.
    [[nodiscard]] inline NNSearch< 3 > solid_vertex_search(
        const SolidMesh< 3 >& solid )
    {
        std::vector< Point< 3 > > points;
        points.reserve( solid.nb_vertices() );
        for ( index_t vertex = 0; vertex < solid.nb_vertices(); ++vertex )
        {
            points.push_back( solid.point( vertex ) );
        }
        return NNSearch< 3 > { std::move( points ) };
    }
} // namespace quarn::detail
