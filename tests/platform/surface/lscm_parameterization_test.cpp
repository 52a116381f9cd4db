/*
 * Tests compute_LSCM_parameterization by running it on generated surfaces and reading back,
 * through flat_points, the per-vertex Point< 2 > attribute it writes. A planar patch must come
 * back as one direct similarity of its own plane points. A cylinder strip must come back as an
 * isometry up to one scale. Spherical caps must flatten with no flipped triangle and little angle
 * change. Other tests check the two pinned border vertices, repeatability, an isolated vertex, and
 * a clash with an existing attribute name; a parameterized suite feeds surfaces that are not
 * topological disks and expects a named error and no attribute.
 */
#include <quarn/numerics/surface/lscm_parameterization.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <numbers>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/basic/attribute.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>
#include <quarn/numerics/surface/numerics_surface_library.hpp>

#include <exception_message.hpp>

#include "surface_fixtures.hpp"
#include "surface_measures.hpp"

namespace
{
    using quarn::index_t;
    using quarn::Point;
    using quarn::TriangulatedSurface;
    using quarn::Vector;
    using quarn::test::exception_message;
    using quarn::test::Flat;
    using Complex = std::complex< double >;

    // Attribute name every test here writes and reads back; the refusal tests check it is never
    // created.
    constexpr std::string_view NAME = "flat";

    class LSCMParameterization : public ::testing::Test
    {
    protected:
        // Runs once before the suite's first test, so the library is initialized before any
        // surface is built or flattened; LSCMRefusal inherits it.
        static void SetUpTestSuite()
        {
            quarn::NumericsSurfaceLibrary::initialize();
        }
    };

    // Treats a flat point (u, v) as u + iv, so a rotation with scaling becomes one complex
    // multiplication.
    Complex complex_of( const std::array< double, 2 >& point )
    {
        return { point[0], point[1] };
    }

    // Largest distance of the flat points from the direct similarity
    // z -> a z + b taking the planar points of vertices 0 and `far` onto
    // their flat points, relative to the flat size.
    double similarity_defect( const Flat& planar, const Flat& flat )
    {
        // far ends as the planar vertex farthest from vertex 0; the longest baseline gives the
        // best-conditioned estimate of the similarity below.
        index_t far { 0 };
        for ( index_t vertex = 0; vertex < planar.size(); ++vertex )
        {
            if ( std::abs(
                     complex_of( planar[vertex] ) - complex_of( planar[0] ) )
                > std::abs(
                    complex_of( planar[far] ) - complex_of( planar[0] ) ) )
            {
                far = vertex;
            }
        }
        // a maps the planar baseline onto the flat one: planar 0→far = 2 and flat 0→far = 2i give
        // a = i, a quarter turn with no scaling; b then carries planar[0] onto flat[0]. A mirrored
        // flattening cannot be matched by z -> a z + b, so it shows as a large defect.
        const auto a = ( complex_of( flat[far] ) - complex_of( flat[0] ) )
            / ( complex_of( planar[far] ) - complex_of( planar[0] ) );
        const auto b = complex_of( flat[0] ) - a * complex_of( planar[0] );
        double defect { 0 };
        for ( index_t vertex = 0; vertex < planar.size(); ++vertex )
        {
            // The distance is zero at vertices 0 and far by construction; every other vertex
            // measures how far the map is from one global similarity.
            defect = std::max( defect,
                std::abs( a * complex_of( planar[vertex] ) + b
                    - complex_of( flat[vertex] ) ) );
        }
        // Dividing by the flat baseline makes the defect independent of the scale the solver
        // picks.
        return defect
            / std::abs( complex_of( flat[far] ) - complex_of( flat[0] ) );
    }

    // Largest absolute value in the list, 0 for an empty list.
    double max_abs( const std::vector< double >& values )
    {
        double largest { 0 };
        for ( const auto value : values )
        {
            largest = std::max( largest, std::abs( value ) );
        }
        return largest;
    }

    TEST_F( LSCMParameterization, ReproducesAPlanarPatchUpToADirectSimilarity )
    {
        // planar is filled by planar_patch and later compared with the flattening through
        // similarity_defect.
        Flat planar;
        const auto surface = quarn::test::planar_patch( 12, planar );
        quarn::compute_LSCM_parameterization( *surface, NAME );
        const auto flat = quarn::test::flat_points( *surface, NAME );

        // The energy and angle bounds check each triangle on its own; similarity_defect then
        // checks that all triangles share one similarity.
        EXPECT_LT(
            quarn::test::relative_conformal_energy( *surface, flat ), 1e-24 );
        EXPECT_LT(
            max_abs( quarn::test::angle_changes( *surface, flat ) ), 1e-9 );
        EXPECT_LT( similarity_defect( planar, flat ), 1e-10 );
        const auto attribute
            = surface->vertex_attribute_manager().find_generic_attribute(
                NAME );
        // The written attribute must be transferable while being neither assignable nor
        // interpolable.
        const auto& properties = attribute->properties();
        EXPECT_FALSE( properties.assignable );
        EXPECT_FALSE( properties.interpolable );
        EXPECT_TRUE( properties.transferable );
    }

    TEST_F( LSCMParameterization, OrientsTrianglesListedEitherWay )
    {
        Flat planar;
        // The loop below expects the triangles whose index is 2 modulo 3 to be the ones listed
        // clockwise on this patch.
        const auto surface = quarn::test::planar_patch( 8, planar, 3 );
        quarn::compute_LSCM_parameterization( *surface, NAME );
        const auto flat = quarn::test::flat_points( *surface, NAME );

        for ( index_t triangle = 0; triangle < surface->nb_polygons();
              ++triangle )
        {
            // The flattening stays one similarity, so the signed area taken in listing order must
            // be negative for exactly the clockwise-listed triangles.
            const auto listed_clockwise = triangle % 3 == 2;
            EXPECT_EQ(
                quarn::test::flat_signed_area2(
                    flat, quarn::test::triangle_vertices( *surface, triangle ) )
                    < 0,
                listed_clockwise )
                << triangle;
        }
        EXPECT_LT( similarity_defect( planar, flat ), 1e-10 );
        EXPECT_LT(
            max_abs( quarn::test::angle_changes( *surface, flat ) ), 1e-9 );
    }

    TEST_F( LSCMParameterization, UnrollsACylinderStripIsometricallyUpToScale )
    {
        // A cylinder strip unrolls onto the plane without stretching, so a conformal flattening
        // must scale every edge by the same factor.
        const auto surface = quarn::test::cylinder_strip(
            2., 0.8 * std::numbers::pi, 3., 24, 12 );
        quarn::compute_LSCM_parameterization( *surface, NAME );
        const auto flat = quarn::test::flat_points( *surface, NAME );

        std::vector< double > ratios;
        for ( index_t triangle = 0; triangle < surface->nb_polygons();
              ++triangle )
        {
            const auto v = quarn::test::triangle_vertices( *surface, triangle );
            for ( index_t edge = 0; edge < 3; ++edge )
            {
                const auto from = v[edge];
                const auto to = v[( edge + 1 ) % 3];
                // Ratio of an edge's flat length to its 3D length; each triangle contributes its
                // three edges, so shared edges appear twice.
                ratios.push_back( std::abs( complex_of( flat[to] )
                                      - complex_of( flat[from] ) )
                    / Vector< 3 > { surface->point( from ),
                        surface->point( to ) }
                          .length() );
            }
        }
        const auto [smallest, largest]
            = std::minmax_element( ratios.begin(), ratios.end() );
        // All ratios must agree to 1e-9 relative: 1.5 and 1.5000000015 give exactly 1e-9.
        EXPECT_LT( *largest / *smallest - 1, 1e-9 );
        EXPECT_LT(
            max_abs( quarn::test::angle_changes( *surface, flat ) ), 1e-9 );
    }

    // 90 rings make 24 000 vertices: the solver then splits the surface in
    // two halves factorised apart.
    TEST_F( LSCMParameterization, FlattensASphericalCapWithoutFlippedTriangles )
    {
        // A coarse cap and a fine cap run the same checks.
        for ( const auto rings : { 20, 90 } )
        {
            SCOPED_TRACE( rings );
            const auto surface = quarn::test::spherical_cap( rings, 1., 1. );
            quarn::compute_LSCM_parameterization( *surface, NAME );
            const auto flat = quarn::test::flat_points( *surface, NAME );

            index_t nb_flipped { 0 };
            for ( index_t triangle = 0; triangle < surface->nb_polygons();
                  ++triangle )
            {
                // A flat signed area of zero also counts as flipped, since only strictly positive
                // areas pass.
                nb_flipped += quarn::test::flat_signed_area2( flat,
                                  quarn::test::triangle_vertices(
                                      *surface, triangle ) )
                        > 0
                    ? 0
                    : 1;
            }
            EXPECT_EQ( nb_flipped, 0 );
            const auto changes = quarn::test::angle_changes( *surface, flat );
            double mean { 0 };
            for ( const auto change : changes )
            {
                mean += std::abs( change );
            }
            // Mean of absolute corner changes; changes holds three entries per triangle.
            mean /= static_cast< double >( changes.size() );
            std::cout << "Spherical cap (polar angle 1 rad, " << rings
                      << " rings): mean angle distortion " << mean
                      << " rad, largest " << max_abs( changes ) << " rad"
                      << std::endl;
            // The ring count in the property key keeps the two runs' values apart in the test
            // report.
            RecordProperty( "mean_angle_distortion_" + std::to_string( rings ),
                std::to_string( mean ) );
            // Conformal maps of the sphere keep angles: only the triangles'
            // own shape change remains, small on a fine mesh.
            EXPECT_LT( mean, 0.02 );
        }
    }

    TEST_F( LSCMParameterization, PinsTwoFarApartBoundaryVertices )
    {
        // The vertices pinned by the solver are recognised by exact coordinates: one at the
        // origin, one on the u axis.
        const auto surface = quarn::test::spherical_cap( 10, 2., 0.7 );
        quarn::compute_LSCM_parameterization( *surface, NAME );
        const auto flat = quarn::test::flat_points( *surface, NAME );

        std::vector< index_t > at_origin;
        std::vector< index_t > on_axis;
        for ( index_t vertex = 0; vertex < flat.size(); ++vertex )
        {
            // Exact comparisons with 0 pick out the pinned values, which are written rather than
            // solved; another vertex would have to land exactly on zero to be counted.
            if ( flat[vertex][0] == 0 && flat[vertex][1] == 0 )
            {
                at_origin.push_back( vertex );
            }
            else if ( flat[vertex][1] == 0 )
            {
                on_axis.push_back( vertex );
            }
        }
        // ASSERT stops the test unless there is exactly one of each, so front() below reads a
        // valid element.
        ASSERT_EQ( at_origin.size(), 1 );
        ASSERT_EQ( on_axis.size(), 1 );
        const auto origin = at_origin.front();
        const auto axis = on_axis.front();
        EXPECT_TRUE( surface->is_vertex_on_border( origin ) );
        EXPECT_TRUE( surface->is_vertex_on_border( axis ) );
        const auto distance
            = Vector< 3 > { surface->point( origin ), surface->point( axis ) }
                  .length();
        // Exact equality: the axis vertex sits at the 3D chord length from the origin vertex,
        // which fixes the flat scale.
        EXPECT_EQ( flat[axis][0], distance );
        // Largest 3D distance between any two border vertices, by checking every pair.
        double diameter { 0 };
        for ( index_t a = 0; a < flat.size(); ++a )
        {
            for ( index_t b = 0; b < flat.size(); ++b )
            {
                if ( surface->is_vertex_on_border( a )
                    && surface->is_vertex_on_border( b ) )
                {
                    diameter = std::max( diameter,
                        Vector< 3 > { surface->point( a ), surface->point( b ) }
                            .length() );
                }
            }
        }
        // The pinned pair must span at least 99% of that border diameter.
        EXPECT_GT( distance, 0.99 * diameter );
    }

    // Two runs under different names must give bit-identical coordinates, since EXPECT_EQ compares
    // the doubles exactly.
    TEST_F( LSCMParameterization, GivesTheSameResultRunAfterRun )
    {
        // The larger cap's halves are factorised on two threads.
        for ( const auto rings : { 16, 90 } )
        {
            SCOPED_TRACE( rings );
            const auto surface = quarn::test::spherical_cap( rings, 1., 1.2 );
            quarn::compute_LSCM_parameterization( *surface, "first" );
            quarn::compute_LSCM_parameterization( *surface, "second" );
            EXPECT_EQ( quarn::test::flat_points( *surface, "first" ),
                quarn::test::flat_points( *surface, "second" ) );
        }
    }

    TEST_F( LSCMParameterization, LeavesVerticesOutsideTrianglesAtTheOrigin )
    {
        Flat planar;
        const auto surface = quarn::test::planar_patch( 6, planar );
        quarn::TriangulatedSurfaceBuilder< 3 > builder { *surface };
        // The new point belongs to no triangle.
        const auto isolated
            = builder.create_point( Point< 3 > { { 5., 5., 5. } } );
        quarn::compute_LSCM_parameterization( *surface, NAME );
        auto flat = quarn::test::flat_points( *surface, NAME );

        // A vertex outside every triangle gets the flat point (0, 0).
        EXPECT_EQ( flat[isolated], ( std::array< double, 2 > { 0., 0. } ) );
        // Dropping the last entry relies on the isolated vertex being the last one, so that flat
        // again lines up with planar.
        flat.pop_back();
        EXPECT_LT( similarity_defect( planar, flat ), 1e-10 );
    }

    TEST_F( LSCMParameterization, RefusesAnAttributeNameHoldingOtherValues )
    {
        Flat planar;
        const auto surface = quarn::test::planar_patch( 4, planar );
        auto& manager = surface->vertex_attribute_manager();
        // NAME already exists holding double values before the flattening is asked for.
        manager.find_or_create_attribute< quarn::VariableAttribute, double >(
            NAME, 0. );
        EXPECT_EQ(
            exception_message( [&]
                { quarn::compute_LSCM_parameterization( *surface, NAME ); } ),
            "[compute_LSCM_parameterization] Vertex attribute \"flat\" "
            "already exists and does not store one Point< 2 > per vertex." );
        // After the refusal the attribute still holds doubles, so the failed call did not replace
        // it.
        EXPECT_EQ( manager.attribute_type( NAME ), typeid( double ).name() );
    }

    // One refusal case: label names the test instance, points and triangles build the surface, and
    // message is the expected text after the function prefix.
    struct NotADisk
    {
        std::string label;
        std::vector< Point< 3 > > points;
        quarn::test::Triangles triangles;
        std::string message;
    };

    Point< 3 > point( double x, double y, double z )
    {
        return Point< 3 > { { x, y, z } };
    }

    // count points spaced evenly on a circle of the given radius in the plane at height z,
    // starting on the +x axis.
    std::vector< Point< 3 > > circle_points(
        index_t count, double radius, double z )
    {
        std::vector< Point< 3 > > points;
        for ( index_t i = 0; i < count; ++i )
        {
            // 2 * pi makes the product a double, so the division by count is in floating point.
            const auto angle = 2 * std::numbers::pi * i / count;
            points.push_back( point(
                radius * std::cos( angle ), radius * std::sin( angle ), z ) );
        }
        return points;
    }

    // Inner ring vertices are 0 to N-1 and outer ones N to 2N-1; each band between spoke i and
    // spoke next is split into two triangles, leaving two boundary loops.
    NotADisk annulus()
    {
        constexpr index_t N = 8;
        auto points = circle_points( N, 1., 0. );
        const auto outer = circle_points( N, 2., 0. );
        points.insert( points.end(), outer.begin(), outer.end() );
        quarn::test::Triangles triangles;
        for ( index_t i = 0; i < N; ++i )
        {
            // next wraps N-1 back to 0 so the band closes into a ring.
            const auto next = ( i + 1 ) % N;
            triangles.push_back( { i, N + i, N + next } );
            triangles.push_back( { i, N + next, next } );
        }
        return { "annulus", points, triangles,
            "The surface has 2 boundary loops: a topological disk has "
            "exactly one." };
    }

    // Two rows of N points whose offset across the strip follows half the angle around the loop,
    // so the cross direction turns half a turn by the time the loop closes.
    NotADisk mobius_strip()
    {
        constexpr index_t N = 8;
        std::vector< Point< 3 > > points;
        for ( index_t side = 0; side < 2; ++side )
        {
            for ( index_t i = 0; i < N; ++i )
            {
                const auto angle = 2 * std::numbers::pi * i / N;
                const auto offset
                    = ( side == 0 ? 0.3 : -0.3 ) * std::cos( angle / 2 );
                points.push_back( point( ( 2 + offset ) * std::cos( angle ),
                    ( 2 + offset ) * std::sin( angle ),
                    ( side == 0 ? 0.3 : -0.3 ) * std::sin( angle / 2 ) ) );
            }
        }
        quarn::test::Triangles triangles;
        // Each band links top-row columns i and i+1 with the bottom-row vertices of the same
        // columns.
        for ( index_t i = 0; i + 1 < N; ++i )
        {
            triangles.push_back( { i, i + 1, N + i + 1 } );
            triangles.push_back( { i, N + i + 1, N + i } );
        }
        // The last band joins the top row to the bottom one.
        triangles.push_back( { N - 1, N, 0 } );
        // The closing band pairs the top row's end with the bottom row's start and the bottom
        // row's end with the top row's start, which is what makes the strip one-sided.
        triangles.push_back( { N - 1, 0, 2 * N - 1 } );
        return { "mobius_strip", points, triangles,
            "The surface is not orientable, so it is not a topological "
            "disk." };
    }

    // A 6 by 6 grid on a torus with cell (0, 0) left out: it has a single boundary loop, so only
    // its genus tells it apart from a disk.
    NotADisk punctured_torus()
    {
        constexpr index_t N = 6;
        std::vector< Point< 3 > > points;
        for ( index_t i = 0; i < N; ++i )
        {
            for ( index_t j = 0; j < N; ++j )
            {
                const auto a = 2 * std::numbers::pi * i / N;
                const auto b = 2 * std::numbers::pi * j / N;
                points.push_back( point( ( 3 + std::cos( b ) ) * std::cos( a ),
                    ( 3 + std::cos( b ) ) * std::sin( a ), std::sin( b ) ) );
            }
        }
        // Wraps both grid indices modulo N, so row N and column N reuse row 0 and column 0.
        const auto id
            = [&]( index_t i, index_t j ) { return ( i % N ) * N + j % N; };
        quarn::test::Triangles triangles;
        for ( index_t i = 0; i < N; ++i )
        {
            for ( index_t j = 0; j < N; ++j )
            {
                if ( i == 0 && j == 0 )
                {
                    continue;
                }
                triangles.push_back(
                    { id( i, j ), id( i + 1, j ), id( i + 1, j + 1 ) } );
                triangles.push_back(
                    { id( i, j ), id( i + 1, j + 1 ), id( i, j + 1 ) } );
            }
        }
        return { "punctured_torus", points, triangles,
            "The surface has handles (genus 1): it is not a topological "
            "disk." };
    }

    std::vector< NotADisk > not_disks()
    {
        // Points of two separate triangles, shared by the two_pieces and repeated_vertex cases.
        const std::vector< Point< 3 > > two_triangles_points { point( 0, 0, 0 ),
            point( 1, 0, 0 ), point( 0, 1, 0 ), point( 5, 0, 0 ),
            point( 6, 0, 0 ), point( 5, 1, 0 ) };
        // One case per refusal message. In repeated_vertex, triangle 1 lists vertex 1 twice. In
        // collinear_points, all four points lie on one line, so both triangles have zero area.
        return {
            { "empty", {}, {}, "The surface has no triangle." },
            { "octahedron",
                { point( 1, 0, 0 ), point( -1, 0, 0 ), point( 0, 1, 0 ),
                    point( 0, -1, 0 ), point( 0, 0, 1 ), point( 0, 0, -1 ) },
                { { 0, 2, 4 }, { 2, 1, 4 }, { 1, 3, 4 }, { 3, 0, 4 },
                    { 2, 0, 5 }, { 1, 2, 5 }, { 3, 1, 5 }, { 0, 3, 5 } },
                "The surface is closed: a topological disk has one boundary "
                "loop." },
            annulus(),
            { "three_triangles_on_an_edge",
                { point( 0, 0, 0 ), point( 1, 0, 0 ), point( 0, 1, 0 ),
                    point( 0, -1, 0 ), point( 0, 0, 1 ) },
                { { 0, 1, 2 }, { 1, 0, 3 }, { 0, 1, 4 } },
                "The edge between vertices 0 and 1 is shared by more than two "
                "triangles: the surface is not manifold." },
            { "two_fans_at_a_vertex",
                { point( 0, 0, 0 ), point( 1, 0, 0 ), point( 1, 1, 0 ),
                    point( -1, 0, 0 ), point( -1, -1, 0 ) },
                { { 0, 1, 2 }, { 0, 3, 4 } },
                "The triangles around vertex 0 form several fans: the surface "
                "is not manifold at that vertex." },
            { "two_pieces", two_triangles_points, { { 0, 1, 2 }, { 3, 4, 5 } },
                "The surface has several pieces: triangle 1 is not connected "
                "to triangle 0." },
            { "repeated_vertex", two_triangles_points,
                { { 0, 1, 2 }, { 1, 3, 1 } },
                "Triangle 1 uses one of its vertices more than once." },
            mobius_strip(),
            punctured_torus(),
            { "collinear_points",
                { point( 0, 0, 0 ), point( 1, 1, 1 ), point( 2, 2, 2 ),
                    point( 3, 3, 3 ) },
                { { 0, 1, 2 }, { 0, 2, 3 } },
                "Every triangle is degenerate (its points coincide or lie on "
                "a line): there is no shape to flatten." },
        };
    }

    // Joins the suite fixture, and so its one-time initialization, with a NotADisk parameter.
    class LSCMRefusal : public LSCMParameterization,
                        public ::testing::WithParamInterface< NotADisk >
    {
    };

    TEST_P( LSCMRefusal, NamesTheProblemAndWritesNoAttribute )
    {
        const auto& shape = GetParam();
        const auto surface
            = quarn::test::make_surface( shape.points, shape.triangles );
        EXPECT_EQ(
            exception_message( [&]
                { quarn::compute_LSCM_parameterization( *surface, NAME ); } ),
            "[compute_LSCM_parameterization] " + shape.message );
        // The refusal must come before any attribute is written.
        EXPECT_FALSE(
            surface->vertex_attribute_manager().attribute_exists( NAME ) );
    }

    // Each instance takes its label as its name, so labels must be unique and valid test names.
    INSTANTIATE_TEST_SUITE_P( NotADisk, LSCMRefusal,
        ::testing::ValuesIn( not_disks() ),
        []( const ::testing::TestParamInfo< NotADisk >& info )
        { return info.param.label; } );
} // namespace
