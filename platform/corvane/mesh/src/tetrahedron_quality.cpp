#include <corvane/mesh/tetrahedron_quality.hpp>

#include <algorithm>
#include <array>
#include <numbers>

#include "corner_scaled_jacobian.hpp"

namespace quarn
{
    namespace
    {
        // For each corner, its three neighbours in the order that makes a
        // right-handed frame on a positive tetrahedron (an even permutation
        // of the vertices with the corner first).
        constexpr std::array< std::array< local_index_t, 3 >, 4 >
            CORNER_NEIGHBOURS { { { 1, 2, 3 }, { 0, 3, 2 }, { 0, 1, 3 },
                { 0, 2, 1 } } };
    } // namespace

    double tetrahedron_scaled_jacobian(
        const SolidMesh< 3 >& mesh, index_t tetrahedron )
    {
        return std::min( 1.,
            std::numbers::sqrt2
                * detail::corner_scaled_jacobian< 4 >(
                    mesh, tetrahedron, CORNER_NEIGHBOURS ) );
    }
} // namespace quarn
