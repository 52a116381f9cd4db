/*
 * Checks the scaled Jacobian quality of prisms and pyramids against known values: 1 for regular
 * shapes, -1 for inverted ones and 0 for flat ones. Each case builds a one-cell hybrid solid from
 * its corners. It then measures cell 0 with the function that matches the corner count.
 */
#include <corvane/mesh/prism_quality.hpp>
#include <corvane/mesh/pyramid_quality.hpp>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/mesh/hybrid_solid.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>

namespace quarn
{
    namespace
    {
        // One named shape: its corners in the cell's local vertex order, and the quality the cell
        // must reach.
        struct QualityCase
        {
            std::string name;
            std::vector< Point< 3 > > corners;
            double scaled_jacobian;
        };

        Point< 3 > point( double x, double y, double z )
        {
            return Point< 3 > { { x, y, z } };
        }

        // One cell of the corners' count (6: a prism, 5: a pyramid), measured.
        double cell_quality( const std::vector< Point< 3 > >& corners )
        {
            // A fresh mesh on every call, so the cell is polyhedron 0 and the corners are vertices
            // 0 to n-1 in order.
            HybridSolid< 3 > mesh;
            HybridSolidBuilder< 3 > builder { mesh };
            for ( const auto& corner : corners )
            {
                builder.create_point( corner );
            }
            // Any corner count other than 6 is built as a pyramid.
            if ( corners.size() == 6 )
            {
                builder.create_prism( { 0, 1, 2, 3, 4, 5 } );
                return prism_scaled_jacobian( mesh, 0 );
            }
            builder.create_pyramid( { 0, 1, 2, 3, 4 } );
            return pyramid_scaled_jacobian( mesh, 0 );
        }
    } // namespace

    TEST( PrismPyramidQuality, scaled_jacobian_of_typical_shapes )
    {
        const auto a = point( 0, 0, 0 );
        const auto b = point( 1, 0, 0 );
        // a, b and c form an equilateral triangle of side 1 in the plane z = 0.
        const auto c = point( 0.5, std::sqrt( 3. ) / 2, 0 );
        // Copies a point shifted by x along x and by z along z, keeping y; a negative z puts the
        // prism's top under its base, and a zero z with a shift lays it flat.
        const auto up = [&]( const Point< 3 >& p, double x, double z ) {
            return point( p.value( 0 ) + x, p.value( 1 ), p.value( 2 ) + z );
        };
        const auto d = point( 1, 1, 0 );
        const auto e = point( 0, 1, 0 );
        // With this height every lateral edge has length 1: from (0, 0, 0) to (0.5, 0.5, 1/sqrt 2)
        // the squared length is 0.25 + 0.25 + 0.5.
        const auto apex_height = 1 / std::sqrt( 2. );
        const std::vector< QualityCase > cases {
            { "right prism on an equilateral triangle",
                { a, b, c, up( a, 0, 1 ), up( b, 0, 1 ), up( c, 0, 1 ) }, 1 },
            { "prism turned inside out",
                { a, b, c, up( a, 0, -1 ), up( b, 0, -1 ), up( c, 0, -1 ) },
                -1 },
            { "prism sheared flat",
                { a, b, c, up( a, 0.5, 0 ), up( b, 0.5, 0 ), up( c, 0.5, 0 ) },
                0 },
            { "pyramid with equilateral sides",
                { a, b, d, e, point( 0.5, 0.5, apex_height ) }, 1 },
            { "pyramid with its apex below the base",
                { a, b, d, e, point( 0.5, 0.5, -apex_height ) }, -1 },
            { "flat pyramid", { a, b, d, e, point( 0.5, 0.5, 0 ) }, 0 },
        };
        for ( const auto& test_case : cases )
        {
            // Names the failing case in the test output.
            SCOPED_TRACE( test_case.name );
            EXPECT_NEAR(
                cell_quality( test_case.corners ), test_case.scaled_jacobian,
                1e-12 );
        }
    }
} // namespace quarn
