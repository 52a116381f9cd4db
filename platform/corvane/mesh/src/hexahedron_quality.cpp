#include <corvane/mesh/hexahedron_quality.hpp>

#include <array>

#include "corner_scaled_jacobian.hpp"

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
        return detail::corner_scaled_jacobian< 8 >(
            mesh, hexahedron, CORNER_NEIGHBOURS );
    }

    double hexahedron_scaled_jacobian(
        const std::array< Point< 3 >, 8 >& corners )
    {
        return detail::corner_scaled_jacobian( corners, CORNER_NEIGHBOURS );
    }
} // namespace quarn
