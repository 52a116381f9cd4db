/*
 * Ranks the vertices of a surface along a Z-order curve, so that vertices close in space get close
 * ranks. The vertices' bounding box is scaled into a grid of cubic cells, and each point's three
 * cell coordinates are bit-interleaved into one 64-bit key. Sorting the (key, vertex) pairs then
 * gives each vertex its rank.
 */
#include "spatial_order.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include <corvane/basic/parallel_for.hpp>

namespace quarn::detail
{
    namespace
    {
        // Three axes of 21 bits interleave into 63 bits, so a key fits in one 64-bit integer.
        constexpr int BITS_PER_AXIS = 21;

        // Spreads the low 21 bits of a value two bits apart.
        std::uint64_t spread( std::uint64_t value )
        {
            // Higher bits are discarded, so only the 21 bits that fit the interleaving remain.
            value &= ( std::uint64_t { 1 } << BITS_PER_AXIS ) - 1;
            value = ( value | value << 32 ) & 0x1f00000000ffffULL;
            value = ( value | value << 16 ) & 0x1f0000ff0000ffULL;
            value = ( value | value << 8 ) & 0x100f00f00f00f00fULL;
            value = ( value | value << 4 ) & 0x10c30c30c30c30c3ULL;
            value = ( value | value << 2 ) & 0x1249249249249249ULL;
            return value;
        }
    } // namespace

    std::vector< index_t > spatial_ranks(
        const TriangulatedSurface< 3 >& surface )
    {
        const auto nb_vertices = surface.nb_vertices();
        std::array< double, 3 > lower;
        std::array< double, 3 > upper;
        // Starting from the extreme doubles lets the first vertex set both bounds; with no
        // vertices the extent stays 0 and the result is empty.
        lower.fill( std::numeric_limits< double >::max() );
        upper.fill( std::numeric_limits< double >::lowest() );
        for ( index_t vertex = 0; vertex < nb_vertices; vertex++ )
        {
            const auto& point = surface.point( vertex );
            for ( local_index_t axis = 0; axis < 3; axis++ )
            {
                lower[axis] = std::min( lower[axis], point.value( axis ) );
                upper[axis] = std::max( upper[axis], point.value( axis ) );
            }
        }
        // One scale for all axes keeps the cells cubic.
        double extent { 0 };
        for ( local_index_t axis = 0; axis < 3; axis++ )
        {
            extent = std::max( extent, upper[axis] - lower[axis] );
        }
        const auto cells = static_cast< double >(
            ( std::uint64_t { 1 } << BITS_PER_AXIS ) - 1 );
        // A zero extent (one vertex, or all points equal) gives scale 0, putting every vertex in
        // cell 0. For example, with extent 10 a point 5 past the lower bound scales to 1048575.5
        // and truncates to cell 1048575.
        const auto scale = extent > 0 ? cells / extent : 0.;
        std::vector< std::pair< std::uint64_t, index_t > > keys( nb_vertices );
        parallel_for( nb_vertices,
            [&]( index_t vertex )
            {
                const auto& point = surface.point( vertex );
                std::uint64_t key { 0 };
                for ( local_index_t axis = 0; axis < 3; axis++ )
                {
                    // NaN coordinates land in cell 0.
                    const auto cell = std::clamp(
                        ( point.value( axis ) - lower[axis] ) * scale, 0.,
                        cells );
                    // Axis a's bits land at positions a, a+3, a+6 and so on, so x, y and z
                    // alternate from the lowest bit.
                    key |= spread( static_cast< std::uint64_t >(
                               cell == cell ? cell : 0. ) )
                        << axis;
                }
                keys[vertex] = { key, vertex };
            } );
        // Pairs sort by key, then by vertex index, so vertices sharing a cell keep a reproducible
        // order.
        std::sort( keys.begin(), keys.end() );
        std::vector< index_t > ranks( nb_vertices );
        for ( index_t rank = 0; rank < nb_vertices; rank++ )
        {
            // Inverts the sorted order: the vertex at sorted position k gets rank k, so the ranks
            // are a permutation of 0 to nb_vertices - 1.
            ranks[keys[rank].second] = rank;
        }
        return ranks;
    }
} // namespace quarn::detail
