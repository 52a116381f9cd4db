#include <corvane/mesh/pyramid_quality.hpp>

#include <algorithm>
#include <array>
#include <numbers>

#include "corner_scaled_jacobian.hpp"

namespace quarn
{
    namespace
    {
        // For each corner measured, its three neighbours in the order that
        // makes a right-handed frame on a positive pyramid.
        constexpr detail::CornerNeighbours< 4 > CORNER_NEIGHBOURS { { { 1, 3, 4 }, { 2, 0, 4 }, { 3, 1, 4 }, { 0, 2, 4 } } };
    } // namespace

    double pyramid_scaled_jacobian( const SolidMesh< 3 >& mesh, index_t pyramid )
    {
        return std::min( 1., std::numbers::sqrt2
                                 * detail::corner_scaled_jacobian< 5 >(
                                     mesh, pyramid, CORNER_NEIGHBOURS ) );
    }
} // namespace quarn
