/*
 * Checks hexahedron_scaled_jacobian on five eight-corner shapes whose values are known: a cube, a
 * stretched box, a sheared box, a box with its faces swapped and a box with a collapsed edge. Each
 * shape is built as the single hexahedron 0 of a HybridSolid, and the result must be within 1e-12
 * of the expected value.
 */
#include <corvane/mesh/hexahedron_quality.hpp>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/mesh/hybrid_solid.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>

namespace quarn
{
    namespace
    {
        struct QualityCase
        {
            std::string name;
            std::array< Point< 3 >, 8 > corners;
            double scaled_jacobian;
        };

        // Corners 0-3 form the bottom face counterclockwise seen from +z, and corners 4-7 lie
        // above them in the same order.
        std::array< Point< 3 >, 8 > box( double dx, double dy, double dz )
        {
            return { Point< 3 > { { 0, 0, 0 } }, Point< 3 > { { dx, 0, 0 } },
                Point< 3 > { { dx, dy, 0 } }, Point< 3 > { { 0, dy, 0 } },
                Point< 3 > { { 0, 0, dz } }, Point< 3 > { { dx, 0, dz } },
                Point< 3 > { { dx, dy, dz } }, Point< 3 > { { 0, dy, dz } } };
        }

        double hexahedron_quality( const std::array< Point< 3 >, 8 >& corners )
        {
            HybridSolid< 3 > mesh;
            HybridSolidBuilder< 3 > builder { mesh };
            for ( const auto& point : corners )
            {
                builder.create_point( point );
            }
            builder.create_hexahedron( { 0, 1, 2, 3, 4, 5, 6, 7 } );
            return hexahedron_scaled_jacobian( mesh, 0 );
        }
    } // namespace

    TEST( HexahedronQuality, scaled_jacobian_of_typical_shapes )
    {
        // A parallelepiped sheared by 30 degrees in its bottom face: every
        // corner sees the sine of 60 degrees.
        auto sheared = box( 1, 1, 1 );
        // Moving the corners with y = 1 by tan 30° along x tilts the side faces by 30°. Corner
        // angles become 60° or 120°, and both have sine √3 / 2.
        const auto shift = std::tan( std::numbers::pi / 6 );
        for ( const local_index_t v : { 2, 3, 6, 7 } )
        {
            sheared[v].set_value( 0, sheared[v].value( 0 ) + shift );
        }
        auto inverted = box( 1, 1, 1 );
        // Swapping the bottom and top faces keeps the cube's shape but reverses its orientation,
        // so the expected value is -1.
        std::swap( inverted[4], inverted[0] );
        std::swap( inverted[5], inverted[1] );
        std::swap( inverted[6], inverted[2] );
        std::swap( inverted[7], inverted[3] );
        auto collapsed = box( 1, 1, 1 );
        // Corner 1 on corner 0 gives a zero-length edge. The expected value is 0.
        collapsed[1] = collapsed[0];
        const std::vector< QualityCase > cases {
            { "cube", box( 1, 1, 1 ), 1 },
            { "stretched box", box( 3, 0.5, 7 ), 1 },
            { "sheared", sheared, std::sqrt( 3. ) / 2 },
            { "inverted", inverted, -1 },
            { "collapsed edge", collapsed, 0 },
        };
        for ( const auto& test_case : cases )
        {
            // Names the case in every failure message of this iteration.
            SCOPED_TRACE( test_case.name );
            EXPECT_NEAR( hexahedron_quality( test_case.corners ),
                test_case.scaled_jacobian, 1e-12 );
        }
    }
} // namespace quarn
