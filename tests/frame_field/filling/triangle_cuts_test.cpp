/*
 * Checks cutting_triangles, which takes points and triangles and returns the indices of triangles
 * that meet another one other than through the vertices or edge they share. A degenerate triangle
 * is returned on its own. Each PairCase sets the fixed triangle 0 against a second triangle, so
 * the expected answer is either both indices {0, 1} or none.
 */
#include "filling/triangle_cuts.hpp"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quarn/numerics/frame_field/internal/hex_dominant_filling.hpp>

namespace quarn::detail
{
    namespace
    {
        // The first triangle is always (0, 0, 0), (1, 0, 0), (0, 1, 0):
        // points 0 to 2. The second takes points 3 and on, or reuses those.
        struct PairCase
        {
            // Streamed with a failing expectation to tell the cases apart.
            std::string name;
            // Appended after points 0 to 2, so the first of these is index 3.
            std::vector< Coordinates > more_points;
            // Indices of the second triangle, into the fixed points followed by more_points.
            std::array< index_t, 3 > second;
            // Whether the pair is expected to be reported.
            bool cut;
        };

        std::vector< index_t > cuts_of( const PairCase& pair )
        {
            std::vector< Coordinates > points { { 0, 0, 0 }, { 1, 0, 0 },
                { 0, 1, 0 } };
            points.insert(
                points.end(), pair.more_points.begin(), pair.more_points.end() );
            // Triangle 0 is always listed first, so a reported pair comes back as {0, 1}.
            return cutting_triangles( points, { { 0, 1, 2 }, pair.second } );
        }
    } // namespace

    TEST( TriangleCuts, FindsPairsThatMeetOutsideWhatTheyShare )
    {
        if ( !internal::can_fill_hexahedral_cavities() )
        {
            GTEST_SKIP() << "built without the constrained tetrahedralization";
        }
        // Touching counts as cutting. In "corner on the face", (0.2, 0.2, 0) lies inside triangle
        // 0. "folded onto it" puts (0.5, 0.5, 0) on the same side of the shared edge 0 to 1 as
        // point 2, so the two overlap. "on its other side" puts it at y = -1 and "bent" lifts it
        // to z = 1, so only the edge is shared. The reversed copy (2, 1, 0) is reported.
        const std::vector< PairCase > cases {
            { "apart", { { 3, 3, 0 }, { 4, 3, 0 }, { 3, 4, 1 } }, { 3, 4, 5 },
                false },
            { "through", { { 0.2, 0.2, -1 }, { 0.3, 0.2, 1 }, { 0.2, 0.3, 1 } },
                { 3, 4, 5 }, true },
            { "corner on the face",
                { { 0.2, 0.2, 0 }, { 2, 2, 1 }, { 2, 3, 1 } }, { 3, 4, 5 },
                true },
            { "inside, in one plane",
                { { 0.1, 0.1, 0 }, { 0.3, 0.1, 0 }, { 0.1, 0.3, 0 } },
                { 3, 4, 5 }, true },
            { "one corner, through beyond it",
                { { 0.3, 0.3, 1 }, { 0.3, 0.3, -1 } }, { 0, 3, 4 }, true },
            { "one corner, away from it",
                { { -1, -1, 1 }, { -1, -1, -1 } }, { 0, 3, 4 }, false },
            { "one corner, overlapping in one plane",
                { { 1, 0.5, 0 }, { 0.5, 1, 0 } }, { 0, 3, 4 }, true },
            { "one corner, side by side in one plane",
                { { -1, 0.5, 0 }, { -1, -0.5, 0 } }, { 0, 3, 4 }, false },
            { "one edge, folded onto it", { { 0.5, 0.5, 0 } }, { 1, 0, 3 },
                true },
            { "one edge, on its other side", { { 0.5, -1, 0 } }, { 1, 0, 3 },
                false },
            { "one edge, bent", { { 0.5, 0.5, 1 } }, { 1, 0, 3 }, false },
            { "the same corners", {}, { 2, 1, 0 }, true },
        };
        for ( const auto& pair : cases )
        {
            // Each case expects either both triangles or neither.
            const std::vector< index_t > expected = pair.cut
                ? std::vector< index_t > { 0, 1 }
                : std::vector< index_t > {};
            EXPECT_EQ( cuts_of( pair ), expected ) << pair.name;
        }
        // A flat triangle is refused on its own.
        EXPECT_EQ( cutting_triangles( { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } },
                       { { 0, 1, 2 } } ),
            std::vector< index_t > { 0 } );
    }
} // namespace quarn::detail
