#include <corvane/mesh/prism_quality.hpp>

#include <algorithm>
#include <array>
#include <numbers>

#include "corner_scaled_jacobian.hpp"

namespace quarn
{
    namespace
    {
        // For each corner measured, its three neighbours in the order that
        // makes a right-handed frame on a positive prism.
        constexpr detail::CornerNeighbours< 6 > CORNER_NEIGHBOURS { { { 1, 2, 3 }, { 2, 0, 4 }, { 0, 1, 5 }, { 5, 4, 0 },
                { 3, 5, 1 }, { 4, 3, 2 } } };
    } // namespace

    double prism_scaled_jacobian( const SolidMesh< 3 >& mesh, index_t prism )
    {
        return std::min( 1., 2. / std::numbers::sqrt3
                                 * detail::corner_scaled_jacobian< 6 >(
                                     mesh, prism, CORNER_NEIGHBOURS ) );
    }
} // namespace quarn
