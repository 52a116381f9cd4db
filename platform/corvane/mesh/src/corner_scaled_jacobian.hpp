#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/solid_mesh.hpp>

namespace quarn::detail
{
    template < std::size_t NB_CORNERS >
    using CornerNeighbours =
        std::array< std::array< local_index_t, 3 >, NB_CORNERS >;

    // The smallest, over a polyhedron's first NB_CORNERS vertices, of the
    // determinant of the unit vectors along the corner's three edges, each
    // corner's neighbours listed in the right-handed order of a positively
    // oriented polyhedron; 1 at most, and 0 as soon as an edge has no length.
    // A pyramid's apex has four edges, so it is measured through the others.
    template < std::size_t NB_VERTICES, std::size_t NB_CORNERS >
    [[nodiscard]] double corner_scaled_jacobian(
        const std::array< Point< 3 >, NB_VERTICES >& corners,
        const CornerNeighbours< NB_CORNERS >& neighbours )
    {
        double minimum { 1 };
        for ( local_index_t corner = 0; corner < NB_CORNERS; ++corner )
        {
            const auto& origin = corners[corner];
            std::array< Vector< 3 >, 3 > edges;
            for ( local_index_t e = 0; e < 3; ++e )
            {
                edges[e] = Vector< 3 > { origin,
                    corners[neighbours[corner][e]] };
                const auto length = edges[e].length();
                if ( length <= 0 )
                {
                    return 0;
                }
                edges[e] = edges[e] * ( 1. / length );
            }
            minimum = std::min(
                minimum, edges[0].dot( edges[1].cross( edges[2] ) ) );
        }
        return minimum;
    }

    // The same for a polyhedron of NB_VERTICES vertices in a mesh.
    template < std::size_t NB_VERTICES, std::size_t NB_CORNERS >
    [[nodiscard]] double corner_scaled_jacobian( const SolidMesh< 3 >& mesh,
        index_t polyhedron,
        const CornerNeighbours< NB_CORNERS >& neighbours )
    {
        const auto vertices = mesh.polyhedron_vertices( polyhedron );
        std::array< Point< 3 >, NB_VERTICES > corners;
        for ( local_index_t corner = 0; corner < NB_VERTICES; ++corner )
        {
            corners[corner] = mesh.point( vertices[corner] );
        }
        return corner_scaled_jacobian( corners, neighbours );
    }
} // namespace quarn::detail
