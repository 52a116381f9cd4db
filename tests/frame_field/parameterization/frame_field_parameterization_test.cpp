/*
 * Tests FrameFieldParameterization and its Impl on small tetrahedral meshes. Helpers build frames
 * turned about an axis, a box with one locked corner vertex, and a single tetrahedron on a planar
 * surface. Other helpers read the per-tetrahedron corner attribute and the per-facet singularity
 * marks. The tests check that the attributes last as long as the object, and that frames are
 * rescaled by the inverse metric while it lives and come back at unit length afterwards. They also
 * cover failure on a zero axis, trace logging, locks at corners and on surfaces, and corners that
 * follow edge displacements in constant fields. The last cases cover singular facets around a
 * twisted edge and a smoothed box landing on the integer grid.
 */
#include <quarn/numerics/frame_field/frame_field_parameterization.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <corvane/geometry/frame.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>
#include <corvane/model/brep_builder.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <quarn/common/metric/constant_anisotropic_metric.hpp>
#include <quarn/common/metric/constant_metric.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/frame_field_smoother.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "captured_log.hpp"
#include "hand_built_brep.hpp"
#include "parameterization/frame_field_parameterization_impl.hpp"

namespace quarn
{
    namespace
    {
        using Impl = quarn::detail::FrameFieldParameterizationImpl;

        Vector< 3 > vector( double x, double y, double z )
        {
            return Vector< 3 > { { x, y, z } };
        }

        Frame< 3 > frame( const Vector< 3 >& axis0, const Vector< 3 >& axis1,
            const Vector< 3 >& axis2 )
        {
            return Frame< 3 > { { axis0, axis1, axis2 } };
        }

        // The unit axes turned by the angle about y (axis 2 tilts from z
        // towards x) or about z (axis 0 turns from x towards y).
        Frame< 3 > turned_about_y( double degrees )
        {
            // Degrees to radians.
            const auto angle = degrees * std::numbers::pi / 180.;
            const auto c = std::cos( angle );
            const auto s = std::sin( angle );
            // Axis 0 is (cos, 0, -sin) and axis 2 is (sin, 0, cos); at 30° axis 2 is about (0.5,
            // 0, 0.866) and axis 0 about (0.866, 0, -0.5).
            return frame(
                vector( c, 0, -s ), vector( 0, 1, 0 ), vector( s, 0, c ) );
        }
        Frame< 3 > turned_about_z( double degrees )
        {
            const auto angle = degrees * std::numbers::pi / 180.;
            const auto c = std::cos( angle );
            const auto s = std::sin( angle );
            // At 60° axis 0 is about (0.5, 0.866, 0) and axis 1 about (-0.866, 0.5, 0); z stays
            // fixed.
            return frame(
                vector( c, s, 0 ), vector( -s, c, 0 ), vector( 0, 0, 1 ) );
        }

        // Gives every vertex of the solid the same frame.
        void set_frames( FrameField& frame_field, const Frame< 3 >& frame )
        {
            for ( index_t v = 0; v < frame_field.solid().nb_vertices(); ++v )
            {
                frame_field.set_frame( v, frame );
            }
        }

        // Checks each of the three axes of every vertex against length 1 to within 1e-12; a solid
        // without vertices passes.
        bool has_unit_directions( const FrameField& frame_field )
        {
            for ( index_t v = 0; v < frame_field.solid().nb_vertices(); ++v )
            {
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    const auto length
                        = frame_field.frame( v ).direction( axis ).length();
                    if ( std::abs( length - 1. ) > 1e-12 )
                    {
                        return false;
                    }
                }
            }
            return true;
        }

        // True as soon as any facet carries the singularity mark.
        bool has_singular_facet( const Impl& parameterization )
        {
            const auto& facets = parameterization.solid().facets();
            for ( index_t f = 0; f < facets.nb_facets(); ++f )
            {
                if ( parameterization.singularities().value( f ) )
                {
                    return true;
                }
            }
            return false;
        }

        // Looks up each of the tetrahedron's four facets by its vertices; the optional from
        // facet_from_vertices is unwrapped, so facets must be enabled and every tetrahedron facet
        // must be indexed.
        bool tetrahedron_has_singular_facet(
            const Impl& parameterization, index_t tetrahedron )
        {
            const auto& solid = parameterization.solid();
            for ( const auto& vertices :
                solid.polyhedron_facets_vertices( tetrahedron ) )
            {
                if ( parameterization.singularities().value(
                         solid.facets()
                             .facet_from_vertices( vertices )
                             .value() ) )
                {
                    return true;
                }
            }
            return false;
        }

        // True when all four corners equal a default-constructed point; the tests use this for
        // corners the computation left untouched.
        bool is_zero( const TetrahedronCorners& corners )
        {
            return std::all_of( corners.begin(), corners.end(),
                []( const Point< 3 >& corner )
                { return corner == Point< 3 > {}; } );
        }

        // A block of nx x ny x nz unit cubes whose only locked vertex is a
        // corner at the origin: locks never contradict the edge
        // displacements, whatever the metric.
        BRep box_anchored_at_origin( const std::array< index_t, 3 >& cubes )
        {
            // The tetrahedra are copied with their local vertex order kept, because the tests read
            // coordinates relative to each tetrahedron's vertex 0.
            const auto solid = test::box_of_tetrahedra( cubes );
            std::vector< Point< 3 > > points;
            for ( index_t v = 0; v < solid->nb_vertices(); ++v )
            {
                points.push_back( solid->point( v ) );
            }
            test::Tetrahedra tetrahedra;
            for ( index_t t = 0; t < solid->nb_polyhedra(); ++t )
            {
                std::array< index_t, 4 > tetrahedron {};
                for ( local_index_t k = 0; k < 4; ++k )
                {
                    tetrahedron[k] = solid->polyhedron_vertex( { t, k } );
                }
                tetrahedra.push_back( tetrahedron );
            }
            // Vertex 0 is the only one given the corner role; every other vertex is inner.
            std::vector< std::uint8_t > roles( points.size(), test::inner );
            roles[0] = test::corner;
            return test::build_single_block_brep( points, tetrahedra, roles );
        }

        // The points p0 = (0, 0, 0), p1 = (1, 0, 0), p2 = (0, 1, 0) and
        // p3 = (0, 0, 1) as one tetrahedron, whose facet (p0, p1, p2) makes a
        // planar surface z = 0, with a corner at one of the points.
        BRep tetrahedron_on_a_plane(
            const std::array< index_t, 4 >& tetrahedron, index_t corner )
        {
            // Only the first three points go into the surface below; p3 is the apex off the plane.
            const std::vector< Point< 3 > > points { Point< 3 > { { 0, 0, 0 } },
                Point< 3 > { { 1, 0, 0 } }, Point< 3 > { { 0, 1, 0 } },
                Point< 3 > { { 0, 0, 1 } } };
            std::vector< std::uint8_t > roles( 4, test::inner );
            // corner indexes points, not the tetrahedron's vertex list.
            roles[corner] = test::corner;
            auto brep = test::build_single_block_brep(
                points, { tetrahedron }, roles );
            BRepBuilder builder { brep };
            const auto& surface_id = builder.add_surface();
            auto mesh = builder.surface_mesh_builder( surface_id );
            // The surface mesh must be a triangulated one, or the reference cast throws
            // std::bad_cast.
            auto& triangles
                = dynamic_cast< TriangulatedSurfaceBuilder< 3 >& >( *mesh );
            for ( index_t v = 0; v < 3; ++v )
            {
                triangles.create_point( points[v] );
            }
            triangles.create_triangle( { 0, 1, 2 } );
            const auto& surface = brep.surface( surface_id );
            for ( index_t v = 0; v < 3; ++v )
            {
                // Surface vertex v is tied to unique vertex v, the same index as in points, so the
                // surface shares p0, p1 and p2 with the block.
                builder.set_unique_vertex( { surface.component_id(), v }, v );
            }
            return brep;
        }

        class FrameFieldParameterizationTest : public testing::Test
        {
        protected:
            // Runs once before the suite's first test, so every test body can build frame fields
            // and parameterizations.
            static void SetUpTestSuite()
            {
                NumericsFrameFieldLibrary::initialize();
            }
        };
    } // namespace

    TEST_F( FrameFieldParameterizationTest,
        AttributesAndSearchLiveAsLongAsTheObject )
    {
        auto brep = build_box_brep( 2 );
        FrameField frame_field { brep };
        const auto& solid = frame_field.solid();
        // A constant size of 0.5 makes the rescaled axes 1 / 0.5 = 2 long, as checked below.
        const ConstantMetric< 3 > metric { 0.5 };
        {
            FrameFieldParameterization parameterization { frame_field, metric };
            // Construction alone enables facets and creates both attributes, before anything is
            // computed.
            ASSERT_TRUE( solid.are_facets_enabled() );
            EXPECT_TRUE( solid.polyhedron_attribute_manager().attribute_exists(
                PARAMETERIZATION_CORNERS_ATTRIBUTE ) );
            EXPECT_TRUE(
                solid.facets().facet_attribute_manager().attribute_exists(
                    PARAMETERIZATION_SINGULARITIES_ATTRIBUTE ) );
            parameterization.compute_parameterization();
            // Rescaled by the inverse metric while it lives.
            EXPECT_NEAR(
                frame_field.frame( 0 ).direction( 0 ).length(), 2., 1e-12 );
            // A moved object carries the attributes on.
            FrameFieldParameterization moved { std::move( parameterization ) };
            EXPECT_TRUE( solid.polyhedron_attribute_manager().attribute_exists(
                PARAMETERIZATION_CORNERS_ATTRIBUTE ) );
        }
        // Both the moved-from and the moved-to objects have been destroyed here; the attributes
        // are gone and destruction raised nothing.
        EXPECT_FALSE( solid.polyhedron_attribute_manager().attribute_exists(
            PARAMETERIZATION_CORNERS_ATTRIBUTE ) );
        EXPECT_FALSE( solid.facets().facet_attribute_manager().attribute_exists(
            PARAMETERIZATION_SINGULARITIES_ATTRIBUTE ) );
        // The length-2 axes from the computation are back at unit length.
        EXPECT_TRUE( has_unit_directions( frame_field ) );

        // Normalised even when nothing was computed.
        set_frames( frame_field,
            frame( vector( 3, 0, 0 ), vector( 0, 3, 0 ), vector( 0, 0, 3 ) ) );
        {
            const Impl parameterization { frame_field, metric };
            // The search indexes every solid vertex at its own position, in vertex order.
            EXPECT_EQ( parameterization.vertex_search().nb_points(),
                solid.nb_vertices() );
            for ( index_t v = 0; v < solid.nb_vertices(); ++v )
            {
                EXPECT_EQ( parameterization.vertex_search().point( v ),
                    solid.point( v ) );
            }
            // Facets dropped by someone else take their attribute along; the
            // destructor must still finish.
            solid.disable_facets();
        }
        // The length-3 axes set above come back at length 1 even though the facets were dropped
        // before destruction.
        EXPECT_TRUE( has_unit_directions( frame_field ) );
        EXPECT_FALSE( solid.polyhedron_attribute_manager().attribute_exists(
            PARAMETERIZATION_CORNERS_ATTRIBUTE ) );
    }

    TEST_F( FrameFieldParameterizationTest,
        DegenerateFrameFailsTheComputationButNotTheDestructor )
    {
        auto brep = build_box_brep( 1 );
        FrameField frame_field { brep };
        // Vertex 1's axis 1 is the zero vector.
        frame_field.set_frame( 1,
            frame( vector( 1, 0, 0 ), vector( 0, 0, 0 ), vector( 0, 0, 1 ) ) );
        const ConstantMetric< 3 > metric { 1. };
        const test::CapturedLog log { Logger::Level::error };
        {
            Impl parameterization { frame_field, metric };
            try
            {
                // Normalizing the zero axis divides by its zero length; the message prefix shows
                // the failure comes from point division.
                parameterization.compute_parameterization();
                ADD_FAILURE() << "a zero direction must be refused";
            }
            catch ( const CorvaneException& error )
            {
                EXPECT_TRUE( std::string { error.what() }.starts_with(
                    "[Point::operator/]" ) );
            }
            // A failed computation leaves every tetrahedron's corners at the default point.
            for ( index_t t = 0; t < frame_field.solid().nb_polyhedra(); ++t )
            {
                EXPECT_TRUE( is_zero( parameterization.corners().value( t ) ) );
            }
        }
        // Exactly one line at error level or above is captured for the failure.
        ASSERT_EQ( log.lines.size(), 1 );
        // The corner attribute is still removed after a failed computation.
        EXPECT_FALSE(
            frame_field.solid().polyhedron_attribute_manager().attribute_exists(
                PARAMETERIZATION_CORNERS_ATTRIBUTE ) );
    }

    TEST_F( FrameFieldParameterizationTest, LogsItsProgressAtTraceLevel )
    {
        auto brep = build_box_brep( 1 );
        FrameField frame_field { brep };
        const ConstantMetric< 3 > metric { 1. };
        Impl parameterization { frame_field, metric };
        // Capture starts after construction, so only messages from compute_parameterization are
        // counted.
        const test::CapturedLog log { Logger::Level::trace };
        parameterization.compute_parameterization();
        std::vector< std::string > own;
        // Lines from other components are ignored; only the parameterization's own prefix is
        // checked.
        for ( const auto& [level, line] : log.lines )
        {
            if ( line.starts_with( "[FrameFieldParameterization]" ) )
            {
                EXPECT_EQ( level, Logger::Level::trace );
                own.push_back( line );
            }
        }
        // Exactly three messages, in this order.
        ASSERT_EQ( own.size(), 3 );
        EXPECT_EQ( own[0], "[FrameFieldParameterization] Assembling matrix" );
        EXPECT_EQ( own[1], "[FrameFieldParameterization] Saving result" );
        EXPECT_TRUE( own[2].starts_with(
            "[FrameFieldParameterization] Parameterization completed in " ) );
    }

    TEST_F( FrameFieldParameterizationTest, CornerVerticesAreLockedAtZero )
    {
        // The corner p3 is a quarter size above the plane, whose vertices
        // lock their z coordinate: only its own lock keeps it at zero.
        auto brep = tetrahedron_on_a_plane( { 3, 2, 1, 0 }, 3 );
        FrameField frame_field { brep };
        const ConstantMetric< 3 > metric { 4. };
        Impl parameterization { frame_field, metric };
        parameterization.compute_parameterization();
        // The tetrahedron lists p3 first, so its corner 0 is p3's coordinates.
        EXPECT_EQ( parameterization.corners().value( 0 )[0], Point< 3 > {} );
    }

    class BoundaryLockTest : public FrameFieldParameterizationTest,
                             public testing::WithParamInterface< double >
    {
    };

    // Axis 2 makes the angle with the surface normal; axis 0 then makes its
    // complement, axis 1 lies in the surface.
    TEST_P( BoundaryLockTest, AxesWithin22Point5DegreesOfTheNormalAreLocked )
    {
        // Each angle is tried once; 20°, 160° and 200° have |cos| about 0.940, above cos 22.5°
        // (0.924), while 30°, 150° and 45° have 0.866 or 0.707, below it.
        const auto degrees = GetParam();
        // Vertex 0 of the tetrahedron is p1: its corner 0 is p1's
        // coordinates.
        auto brep = tetrahedron_on_a_plane( { 1, 2, 0, 3 }, 0 );
        FrameField frame_field { brep };
        const auto turned = turned_about_y( degrees );
        set_frames( frame_field, turned );
        const double size = 4.;
        const ConstantMetric< 3 > metric { size };
        Impl parameterization { frame_field, metric };
        parameterization.compute_parameterization();

        const auto& p1 = parameterization.corners().value( 0 )[0];
        // Edge (1, 0, 0) dotted with axis 2 gives sin of the angle, divided by size 4: 0.342 / 4 ≈
        // 0.086 at 20°, 0.5 / 4 = 0.125 at 30°.
        const auto free_value
            = turned.direction( 2 ).dot( vector( 1, 0, 0 ) ) / size;
        // The smallest free value here is about 0.086, so a locked zero and the free value can
        // always be told apart.
        ASSERT_GT( std::abs( free_value ), 0.05 );
        const auto normal_cosine
            = std::abs( std::cos( degrees * std::numbers::pi / 180. ) );
        if ( normal_cosine > 0.9238795325112867 )
        {
            EXPECT_EQ( p1.value( 2 ), 0. );
        }
        else
        {
            EXPECT_NEAR( p1.value( 2 ), free_value, 1e-6 );
        }
        // Axis 0 is never close enough to the normal here.
        EXPECT_NEAR( p1.value( 0 ),
            turned.direction( 0 ).dot( vector( 1, 0, 0 ) ) / size, 1e-6 );
    }

    INSTANTIATE_TEST_SUITE_P( NormalAngles, BoundaryLockTest,
        testing::Values( 20., 160., 200., 30., 150., 45. ) );

    // Frames that match identically or up to a relabelling of the axes
    // compose to the identity around every facet: no facet is singular and
    // each tetrahedron's corners are its vertices' positions in the scaled
    // axes of its vertex 0.
    struct ConstantFieldCase
    {
        // Becomes the instance's test name through the generator below.
        std::string name;
        // Given to even-indexed vertices; odd_frame goes to odd-indexed ones.
        Frame< 3 > even_frame;
        Frame< 3 > odd_frame;
        // Held by shared pointer so each case copies cheaply and keeps its metric alive.
        std::shared_ptr< const Metric< 3 > > metric;
    };

    // gtest calls this to print a case in failure messages instead of dumping its bytes.
    void PrintTo( const ConstantFieldCase& field, std::ostream* stream )
    {
        *stream << field.name;
    }

    class ConstantFieldTest
        : public FrameFieldParameterizationTest,
          public testing::WithParamInterface< ConstantFieldCase >
    {
    };

    TEST_P( ConstantFieldTest, CornersFollowTheEdgeDisplacements )
    {
        const auto& parameters = GetParam();
        auto brep = box_anchored_at_origin( { 3, 2, 2 } );
        FrameField frame_field { brep };
        const auto& solid = frame_field.solid();
        // Vertex parity picks the frame, so in the relabelled cases neighbours name the same axes
        // differently.
        for ( index_t v = 0; v < solid.nb_vertices(); ++v )
        {
            frame_field.set_frame(
                v, v % 2 == 0 ? parameters.even_frame : parameters.odd_frame );
        }
        // Unit copies are stored before the parameterization is built, since it rescales the
        // field's frames.
        std::vector< Frame< 3 > > unit_frames;
        for ( index_t v = 0; v < solid.nb_vertices(); ++v )
        {
            unit_frames.push_back( frame_field.frame( v ).normalize() );
        }
        Impl parameterization { frame_field, *parameters.metric };
        parameterization.compute_parameterization();

        EXPECT_FALSE( has_singular_facet( parameterization ) );
        for ( index_t t = 0; t < solid.nb_polyhedra(); ++t )
        {
            const auto& corners = parameterization.corners().value( t );
            const auto q0 = solid.polyhedron_vertex( { t, 0 } );
            const auto& origin = solid.point( q0 );
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                // Only differences between corners are compared below, but corner 0 itself must
                // fall in (-0.5, 0.5] on every axis.
                EXPECT_GT( corners[0].value( axis ), -0.5 );
                EXPECT_LE( corners[0].value( axis ), 0.5 );
            }
            for ( local_index_t k = 1; k < 4; ++k )
            {
                const Vector< 3 > edge { origin,
                    solid.point( solid.polyhedron_vertex( { t, k } ) ) };
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    const auto& direction = unit_frames[q0].direction( axis );
                    // Edge length along a unit axis divided by the metric's size there; with the
                    // unit axes and size 0.7, edge (1, 0, 0) gives 1 / 0.7 ≈ 1.43 on axis 0 and 0
                    // on the others.
                    const auto expected = direction.dot( edge )
                        / parameters.metric->length( origin, direction );
                    EXPECT_NEAR(
                        corners[k].value( axis ) - corners[0].value( axis ),
                        expected, 1e-6 )
                        << "tetrahedron " << t << " corner " << int { k };
                }
            }
        }
    }

    // Covers an isotropic size, per-axis sizes 0.6, 1.3 and 0.9, turned axes, and two
    // relabellings; the last lambda turns each case's name into its test suffix.
    INSTANTIATE_TEST_SUITE_P( Fields, ConstantFieldTest,
        testing::Values(
            ConstantFieldCase { "unit_axes", Frame< 3 > {}, Frame< 3 > {},
                std::make_shared< ConstantMetric< 3 > >( 0.7 ) },
            ConstantFieldCase { "anisotropic_metric", Frame< 3 > {},
                Frame< 3 > {},
                std::make_shared< ConstantAnisotropicMetric< 3 > >(
                    Frame< 3 > {},
                    std::array< double, 3 > { 0.6, 1.3, 0.9 } ) },
            ConstantFieldCase { "turned_axes", turned_about_z( 25. ),
                turned_about_z( 25. ),
                std::make_shared< ConstantMetric< 3 > >( 0.7 ) },
            // Every other vertex names the same axes differently, so half
            // the edges are read from a vertex whose labels differ.
            ConstantFieldCase { "relabelled_axes", Frame< 3 > {},
                frame(
                    vector( 0, 1, 0 ), vector( 0, 0, -1 ), vector( -1, 0, 0 ) ),
                std::make_shared< ConstantMetric< 3 > >( 0.7 ) },
            ConstantFieldCase { "relabelled_axes_whole_sizes", Frame< 3 > {},
                frame(
                    vector( 0, -1, 0 ), vector( 1, 0, 0 ), vector( 0, 0, 1 ) ),
                std::make_shared< ConstantMetric< 3 > >( 1. ) } ),
        []( const testing::TestParamInfo< ConstantFieldCase >& info )
        { return info.param.name; } );

    // Around the edge (13, 14) of a 2 x 2 x 2 box the frames turn by 30° and
    // 60° about z: 60° from the unit axes, x and y swap labels, so the axis
    // matchings around every facet holding that edge fail to close.
    class SingularFacetTest : public FrameFieldParameterizationTest
    {
    protected:
        // Vertex indices in the 2 x 2 x 2 box; the first test asserts they share an edge.
        static constexpr index_t TURNED_BY_30 = 13;
        static constexpr index_t TURNED_BY_60 = 14;

        // Every vertex gets the unit axes except the two ends of the twisted edge.
        void twist_frames()
        {
            set_frames( frame_field_, Frame< 3 > {} );
            frame_field_.set_frame( TURNED_BY_30, turned_about_z( 30. ) );
            frame_field_.set_frame( TURNED_BY_60, turned_about_z( 60. ) );
        }

        // True only for facets that contain both ends of the twisted edge.
        [[nodiscard]] bool holds_twisted_edge( index_t facet ) const
        {
            const auto vertices
                = frame_field_.solid().facets().facet_vertices( facet );
            const auto holds = [&]( index_t vertex )
            {
                return std::find( vertices.begin(), vertices.end(), vertex )
                    != vertices.end();
            };
            return holds( TURNED_BY_30 ) && holds( TURNED_BY_60 );
        }

        // Copies every tetrahedron's corners, in tetrahedron order, so results of two computations
        // can be compared.
        std::vector< TetrahedronCorners > all_corners() const
        {
            std::vector< TetrahedronCorners > corners;
            for ( index_t t = 0; t < frame_field_.solid().nb_polyhedra(); ++t )
            {
                corners.push_back( parameterization_.corners().value( t ) );
            }
            return corners;
        }

        BRep brep_ { box_anchored_at_origin( { 2, 2, 2 } ) };
        FrameField frame_field_ { brep_ };
        ConstantMetric< 3 > metric_ { 3. };
        // Built before any test body runs; twist_frames changes the frames afterwards, and compute
        // reads whatever frames the field holds then.
        Impl parameterization_ { frame_field_, metric_ };
    };

    TEST_F( SingularFacetTest, TetrahedraOnSingularFacetsKeepTheirCorners )
    {
        const auto& solid = frame_field_.solid();
        // Without this edge no facet would hold the twist and the checks below would pass
        // vacuously.
        ASSERT_TRUE( solid.edges().edge_from_vertices(
            { TURNED_BY_30, TURNED_BY_60 } ) );
        twist_frames();
        parameterization_.compute_parameterization();

        const auto& facets = solid.facets();
        for ( index_t f = 0; f < facets.nb_facets(); ++f )
        {
            // Only facets holding the edge must be marked; marks on other facets are allowed.
            if ( holds_twisted_edge( f ) )
            {
                EXPECT_TRUE( parameterization_.singularities().value( f ) );
            }
        }
        index_t nb_regular_neighbours = 0;
        for ( index_t t = 0; t < solid.nb_polyhedra(); ++t )
        {
            const auto& corners = parameterization_.corners().value( t );
            // A tetrahedron touching any marked facet keeps its default corners.
            if ( tetrahedron_has_singular_facet( parameterization_, t ) )
            {
                EXPECT_TRUE( is_zero( corners ) ) << "tetrahedron " << t;
                continue;
            }
            // A regular tetrahedron adjacent across one of its four facets to a singular one must
            // get real corners; break counts it once.
            for ( local_index_t f = 0; f < 4; ++f )
            {
                const auto adjacent = solid.polyhedron_adjacent( { t, f } );
                if ( adjacent
                    && tetrahedron_has_singular_facet(
                        parameterization_, *adjacent ) )
                {
                    EXPECT_FALSE( is_zero( corners ) ) << "tetrahedron " << t;
                    ++nb_regular_neighbours;
                    break;
                }
            }
        }
        // At least one such neighbour must exist, so leaving every corner at zero cannot pass.
        EXPECT_GT( nb_regular_neighbours, 0 );
    }

    TEST_F( SingularFacetTest, RecomputingGivesTheSameCornersAndKeepsMarks )
    {
        const auto& solid = frame_field_.solid();
        twist_frames();
        parameterization_.compute_parameterization();
        const auto first_corners = all_corners();
        std::vector< bool > first_marks;
        for ( index_t f = 0; f < solid.facets().nb_facets(); ++f )
        {
            first_marks.push_back(
                parameterization_.singularities().value( f ) );
        }

        parameterization_.compute_parameterization();
        const auto second_corners = all_corners();
        for ( index_t t = 0; t < solid.nb_polyhedra(); ++t )
        {
            for ( local_index_t k = 0; k < 4; ++k )
            {
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    // The second run must reproduce the first to within 1e-9 with the twist
                    // unchanged.
                    EXPECT_NEAR( second_corners[t][k].value( axis ),
                        first_corners[t][k].value( axis ), 1e-9 );
                }
            }
        }

        // With the twist gone the facets would be regular, but a mark once
        // set stays, and so do the corners it protects.
        set_frames( frame_field_, Frame< 3 > {} );
        parameterization_.compute_parameterization();
        for ( index_t f = 0; f < solid.facets().nb_facets(); ++f )
        {
            EXPECT_EQ(
                parameterization_.singularities().value( f ), first_marks[f] );
        }
        for ( index_t t = 0; t < solid.nb_polyhedra(); ++t )
        {
            // Each tetrahedron still touching a kept mark keeps zero corners even though the
            // frames are now uniform.
            if ( tetrahedron_has_singular_facet( parameterization_, t ) )
            {
                EXPECT_TRUE(
                    is_zero( parameterization_.corners().value( t ) ) );
            }
        }
    }

    // What a user of the box relies on: the smoothed field of a box is
    // aligned with it, so with a unit size the integer coordinates fall on
    // the cube corners of its mesh.
    TEST_F( FrameFieldParameterizationTest, SmoothedBoxFallsOnTheIntegerGrid )
    {
        auto brep = build_box_brep( 4 );
        FrameField frame_field { brep };
        FrameFieldSmoother smoother { frame_field };
        smoother.add_brep_constraint( 1.0 );
        // Smoothed against the BRep at size 1, as the box user would do.
        smoother.smooth_frame_field();
        const auto& solid = frame_field.solid();
        // The frames' axes, rounded onto the box's.
        std::vector< Frame< 3 > > box_axes;
        for ( index_t v = 0; v < solid.nb_vertices(); ++v )
        {
            Frame< 3 > axes;
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                const auto& direction
                    = frame_field.frame( v ).direction( axis );
                Vector< 3 > rounded;
                for ( local_index_t c = 0; c < 3; ++c )
                {
                    // Rounds each component of an axis; an axis close to a box axis becomes a
                    // signed unit vector.
                    rounded.set_value( c, std::round( direction.value( c ) ) );
                }
                // A length other than 1 means the axis rounded to something like (1, 1, 0), i.e.
                // it was not near a box axis.
                ASSERT_NEAR( rounded.length(), 1., 1e-12 ) << "vertex " << v;
                axes.set_direction( axis, rounded );
            }
            box_axes.push_back( axes );
        }
        const ConstantMetric< 3 > metric { 1. };
        Impl parameterization { frame_field, metric };
        parameterization.compute_parameterization();

        EXPECT_FALSE( has_singular_facet( parameterization ) );
        for ( index_t t = 0; t < solid.nb_polyhedra(); ++t )
        {
            const auto& corners = parameterization.corners().value( t );
            const auto q0 = solid.polyhedron_vertex( { t, 0 } );
            for ( local_index_t k = 0; k < 4; ++k )
            {
                // Vertices the frame field added inside the box sit off the
                // grid: their coordinates are their positions.
                const auto& point
                    = solid.point( solid.polyhedron_vertex( { t, k } ) );
                // The vertex's position in the rounded axes of the tetrahedron's vertex 0.
                const auto position = box_axes[q0] * Vector< 3 > { point };
                // The edge from vertex 0 to this vertex, in the same rounded axes.
                const auto edge
                    = box_axes[q0] * Vector< 3 > { solid.point( q0 ), point };
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    const auto offset
                        = corners[k].value( axis ) - position.value( axis );
                    // Coordinate and position differ by a whole number to within 1e-3, so integer
                    // coordinates fall on cube corners.
                    EXPECT_NEAR( offset, std::round( offset ), 1e-3 )
                        << "tetrahedron " << t << " corner " << int { k };
                    // With size 1 the corner differences equal the edge read in the rounded axes,
                    // to within 1e-3.
                    EXPECT_NEAR(
                        corners[k].value( axis ) - corners[0].value( axis ),
                        edge.value( axis ), 1e-3 )
                        << "tetrahedron " << t << " corner " << int { k };
                }
            }
        }
    }
} // namespace quarn
