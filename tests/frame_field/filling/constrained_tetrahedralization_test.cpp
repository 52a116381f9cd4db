/*
 * Checks tetrahedralize_cavity on the unit cube. A closed surface whose triangles face outward
 * must give tetrahedra with positive signed volume that add up to the cube's volume. A surface
 * that cuts itself, or one with a hole, must give no tetrahedra, a failure message and the indices
 * of the triangles at fault. Cube builds the input, volume measures each tetrahedron, and the
 * fixture skips every test when can_fill_hexahedral_cavities returns false.
 */
#include "filling/constrained_tetrahedralization.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <quarn/numerics/frame_field/internal/hex_dominant_filling.hpp>

namespace quarn::detail
{
    namespace
    {
        using Triangles = std::vector< std::array< index_t, 3 > >;

        // The unit cube's corners, and its surface as outward triangles.
        struct Cube
        {
            Cube() : vertices { BRep {}, BRep {} }
            {
                // Bit 0 of the corner number gives x, bit 1 gives y and bit 2 gives z, so vertex
                // index and corner number match. For example, corner 5 = 0b101 is (1, 0, 1).
                for ( index_t corner = 0; corner < 8; ++corner )
                {
                    vertices.add( { static_cast< double >( corner & 1 ),
                        static_cast< double >( ( corner >> 1 ) & 1 ),
                        static_cast< double >( ( corner >> 2 ) & 1 ) } );
                }
                // Each quadrilateral is listed so that its triangles' right-hand normal points out
                // of the cube. For the bottom face, (0, 2, 3) gives (0, 1, 0) x (1, 1, 0) = (0, 0,
                // -1).
                const std::array< std::array< index_t, 4 >, 6 > faces { {
                    { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 },
                    { 2, 6, 7, 3 }, { 0, 4, 6, 2 }, { 1, 3, 7, 5 } } };
                for ( const auto& face : faces )
                {
                    // Each quadrilateral is split along its face[0] to face[2] diagonal, giving 12
                    // triangles with indices 0 to 11.
                    triangles.push_back( { face[0], face[1], face[2] } );
                    triangles.push_back( { face[0], face[2], face[3] } );
                }
            }

            CavityVertices vertices;
            Triangles triangles;
        };

        // One sixth of the scalar triple product of the three edges from the first vertex. It is
        // positive only when those edges form a right-handed frame, so an inverted tetrahedron
        // shows up as a negative volume.
        double volume( const CavityVertices& vertices,
            const std::array< index_t, 4 >& tetrahedron )
        {
            const auto& a = vertices.points[tetrahedron[0]];
            return dot( vertices.points[tetrahedron[1]] - a,
                       cross( vertices.points[tetrahedron[2]] - a,
                           vertices.points[tetrahedron[3]] - a ) )
                / 6;
        }

        class ConstrainedTetrahedralization : public testing::Test
        {
        protected:
            void SetUp() override
            {
                if ( !internal::can_fill_hexahedral_cavities() )
                {
                    GTEST_SKIP() << "built without the constrained "
                                    "tetrahedralization";
                }
            }
        };
    } // namespace

    TEST_F( ConstrainedTetrahedralization, FillsAClosedSurfaceWithPositiveTetrahedra )
    {
        Cube cube;
        const auto result
            = tetrahedralize_cavity( cube.vertices, cube.triangles, {} );
        // The failure text is streamed so that a refusal shows its reason.
        ASSERT_TRUE( result.failure.empty() ) << result.failure;
        double total { 0 };
        for ( const auto& tetrahedron : result.tetrahedra )
        {
            EXPECT_GT( volume( cube.vertices, tetrahedron ), 0 );
            total += volume( cube.vertices, tetrahedron );
        }
        // The unit cube's volume is 1, so the positive pieces must add up to it, up to rounding.
        EXPECT_NEAR( total, 1, 1e-12 );
    }

    // Each failure is reported with the triangles at fault, and the
    // process survives it (the library's own driver freed its mesh twice
    // on failure).
    TEST_F( ConstrainedTetrahedralization, ReportsCutsAndGapsWithTheirTriangles )
    {
        {
            Cube cube;
            // A triangle through the top face.
            const auto a = cube.vertices.add( { 0.5, 0.5, 0.5 } );
            // These two corners lie at z = 1.5 and the first at z = 0.5, so the triangle crosses
            // the top face at z = 1.
            const auto b = cube.vertices.add( { 0.6, 0.5, 1.5 } );
            const auto c = cube.vertices.add( { 0.4, 0.6, 1.5 } );
            cube.triangles.push_back( { a, b, c } );
            const auto result
                = tetrahedralize_cavity( cube.vertices, cube.triangles, {} );
            EXPECT_EQ( result.failure, "the surface intersects itself" );
            EXPECT_TRUE( result.tetrahedra.empty() );
            // The added triangle is the 13th, index 12, after the cube's 12.
            EXPECT_THAT( result.intersecting, testing::Contains( 12 ) );
        }
        {
            Cube cube;
            // The bottom face open: nothing encloses the inside any more.
            cube.triangles.erase( cube.triangles.begin() );
            const auto result
                = tetrahedralize_cavity( cube.vertices, cube.triangles, {} );
            EXPECT_EQ( result.failure, "the surface has a gap" );
            EXPECT_TRUE( result.tetrahedra.empty() );
            EXPECT_FALSE( result.intersecting.empty() );
        }
    }
} // namespace quarn::detail
