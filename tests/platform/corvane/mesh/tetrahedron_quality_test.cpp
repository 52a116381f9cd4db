/*
 * Checks tetrahedron_scaled_jacobian on a table of shapes. Each case's corners become a
 * one-tetrahedron solid, and its quality must match the expected value within 1e-12.
 */
#include <corvane/mesh/tetrahedron_quality.hpp>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/mesh/tetrahedral_solid.hpp>
#include <corvane/mesh/tetrahedral_solid_builder.hpp>

namespace quarn
{
    namespace
    {
        struct QualityCase
        {
            std::string name;
            std::array< Point< 3 >, 4 > corners;
            // Expected quality, where a negative value means reversed orientation and 0 means a
            // degenerate shape.
            double scaled_jacobian;
        };

        Point< 3 > point( double x, double y, double z )
        {
            return Point< 3 > { { x, y, z } };
        }

        double tetrahedron_quality( const std::array< Point< 3 >, 4 >& corners )
        {
            // A fresh solid per call means the tetrahedron is always id 0, with vertices 0 to 3 in
            // corner order.
            TetrahedralSolid< 3 > mesh;
            TetrahedralSolidBuilder< 3 > builder { mesh };
            for ( const auto& corner : corners )
            {
                builder.create_point( corner );
            }
            builder.create_tetrahedron( { 0, 1, 2, 3 } );
            return tetrahedron_scaled_jacobian( mesh, 0 );
        }
    } // namespace

    TEST( TetrahedronQuality, scaled_jacobian_of_typical_shapes )
    {
        // Alternate corners of a cube: a regular tetrahedron, positive.
        const std::array< Point< 3 >, 4 > regular { point( 0, 0, 0 ),
            point( 1, 0, 1 ), point( 1, 1, 0 ), point( 0, 1, 1 ) };
        // Swapping corners 1 and 2 reverses the orientation, so the regular shape's quality flips
        // from 1 to -1.
        const auto inverted = std::array< Point< 3 >, 4 > { regular[0],
            regular[2], regular[1], regular[3] };
        // The corner of a cube: at the right angle 1, at the other corners
        // the determinant is 1/2, so 1/2 times the root of 2 in the end.
        const std::array< Point< 3 >, 4 > corner { point( 0, 0, 0 ),
            point( 1, 0, 0 ), point( 0, 1, 0 ), point( 0, 0, 1 ) };
        // In the "flat" case the fourth corner lies in the plane z = 0, so the volume is zero. In
        // "collapsed edge" corners 0 and 1 coincide.
        const std::vector< QualityCase > cases {
            { "regular", regular, 1 },
            { "corner of a cube", corner, std::sqrt( 2. ) / 2 },
            { "inverted", inverted, -1 },
            { "flat", { corner[0], corner[1], corner[2], point( 0.3, 0.3, 0 ) },
                0 },
            { "collapsed edge", { corner[0], corner[0], corner[2], corner[3] },
                0 },
        };
        for ( const auto& test_case : cases )
        {
            // Failures are tagged with the case name, because all the cases share one EXPECT.
            SCOPED_TRACE( test_case.name );
            EXPECT_NEAR( tetrahedron_quality( test_case.corners ),
                test_case.scaled_jacobian, 1e-12 );
        }
    }
} // namespace quarn
