#include <corvane/mesh/hexahedron_quality.hpp>

#include <algorithm>
#include <array>

namespace quarn
{
    namespace
    {
        // For each corner, its three neighbours along hexahedron edges,
        // ordered so that they form a right-handed frame on a positive
        // hexahedron.
        constexpr std::array< std::array< local_index_t, 3 >, 8 >
            CORNER_NEIGHBOURS { { { 1, 3, 4 }, { 2, 0, 5 }, { 3, 1, 6 },
                { 0, 2, 7 }, { 7, 5, 0 }, { 4, 6, 1 }, { 5, 7, 2 },
                { 6, 4, 3 } } };
    } // namespace

    double hexahedron_scaled_jacobian(
        const SolidMesh< 3 >& mesh, index_t hexahedron )
    {
        const auto vertices = mesh.polyhedron_vertices( hexahedron );
        std::array< Point< 3 >, 8 > corners;
        for ( local_index_t corner = 0; corner < 8; ++corner )
        {
            corners[corner] = mesh.point( vertices[corner] );
        }
        return hexahedron_scaled_jacobian( corners );
    }

    double hexahedron_scaled_jacobian(
        const std::array< Point< 3 >, 8 >& corners )
    {
        double minimum { 1 };
        for ( local_index_t corner = 0; corner < 8; ++corner )
        {
            const auto& origin = corners[corner];
            std::array< Vector< 3 >, 3 > edges;
            for ( local_index_t e = 0; e < 3; ++e )
            {
                edges[e] = Vector< 3 > { origin,
                    corners[CORNER_NEIGHBOURS[corner][e]] };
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
} // namespace quarn
