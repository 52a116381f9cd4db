/*
 * Checks the frame field smoother through its detail implementation, which exposes each stage. The
 * stages are constraint registrations, the per-vertex records built from them, the assembled
 * linear system, the initial guess and the solve. On a small box, tests check how registrations
 * become records: duplicates, corners, zero weights, line tangents, surface normals and attribute
 * gradients. They also check the row and column layout of the system. Finally, solved frames must
 * line up with the box's axes, including on a box large enough for multigrid. The tests call
 * build_records, assemble and compute_initial_guess in that order, while smooth_frame_field leaves
 * records behind on its own.
 */
#include <quarn/numerics/frame_field/frame_field_smoother.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include <gtest/gtest.h>

#include <quarn/numerics/core/linear_solver_settings.hpp>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/attribute_manager.hpp>
#include <corvane/basic/logger.hpp>
#include <corvane/geometry/point_point_distance.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <quarn/numerics/core/linear_solver_system.hpp>
#include <quarn/numerics/core/solid_scalar_function_gradient.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "captured_log.hpp"
#include "frame_field_smoother_impl.hpp"
#include "octahedral_frame_algebra.hpp"

namespace quarn
{
    namespace
    {
        using Impl = quarn::detail::FrameFieldSmootherImpl;
        using Record = std::tuple< index_t, double, double, double, double >;

        // Records as sortable tuples, since the map's order is free.
        std::vector< Record > sorted_records( const Impl& smoother )
        {
            // Each record is flattened into a tuple. std::sort then orders them by vertex, then
            // direction components, then weight, so two smoothers compare equal whatever their
            // internal order.
            std::vector< Record > records;
            for ( const auto& [vertex, direction, weight] : smoother.records() )
            {
                records.emplace_back( vertex, direction.value( 0 ),
                    direction.value( 1 ), direction.value( 2 ), weight );
            }
            std::sort( records.begin(), records.end() );
            return records;
        }

        // Vertex and weight must match exactly, and each direction component within 1e-12.
        void expect_record_near( const Record& actual, const Record& expected )
        {
            EXPECT_EQ( std::get< 0 >( actual ), std::get< 0 >( expected ) );
            EXPECT_NEAR(
                std::get< 1 >( actual ), std::get< 1 >( expected ), 1e-12 );
            EXPECT_NEAR(
                std::get< 2 >( actual ), std::get< 2 >( expected ), 1e-12 );
            EXPECT_NEAR(
                std::get< 3 >( actual ), std::get< 3 >( expected ), 1e-12 );
            EXPECT_EQ( std::get< 4 >( actual ), std::get< 4 >( expected ) );
        }

        bool logged( const test::CapturedLog& log, std::string_view prefix )
        {
            // Matches a prefix of the message at any level.
            return std::any_of( log.lines.begin(), log.lines.end(),
                [prefix]( const auto& line )
                { return line.second.starts_with( prefix ); } );
        }

        // The largest |cosine| between any frame axis and the direction.
        double best_alignment(
            const Frame< 3 >& frame, const Vector< 3 >& direction )
        {
            // Starting at 0 and taking absolute values keeps unit inputs in [ 0, 1 ] and counts an
            // axis and its opposite alike. The identity frame against ( 0.6, 0.8, 0 ) gives 0.8.
            double best = 0;
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                best = std::max( best,
                    std::abs( frame.direction( axis ).dot( direction ) ) );
            }
            return best;
        }

        class FrameFieldSmootherTest : public testing::Test
        {
        protected:
            static void SetUpTestSuite()
            {
                NumericsFrameFieldLibrary::initialize();
            }

            // A surface vertex on no line: the centre of a face.
            static std::pair< const Surface3D*, index_t > face_centre_vertex(
                const BRep& brep )
            {
                for ( const auto& surface : brep.surfaces() )
                {
                    for ( index_t v = 0; v < surface.mesh().nb_vertices(); ++v )
                    {
                        const auto unique = brep.unique_vertex(
                            { surface.component_id(), v } );
                        // The first surface vertex whose unique vertex belongs to exactly two
                        // component meshes; a vertex also on a line belongs to more.
                        if ( brep.component_mesh_vertices( unique ).size()
                            == 2 )
                        {
                            return { &surface, v };
                        }
                    }
                }
                // Callers assert against this when no such vertex exists.
                return { nullptr, NO_ID };
            }

            // Declared before frame_field_, which is built from it.
            BRep brep_ { build_box_brep( 2 ) };
            FrameField frame_field_ { brep_ };
        };
    } // namespace

    TEST_F( FrameFieldSmootherTest, no_registration_behaves_as_brep_constraint )
    {
        // No registrations at all: smooth_frame_field must still produce records.
        Impl defaults { frame_field_ };
        defaults.smooth_frame_field();
        Impl explicit_weights { frame_field_ };
        explicit_weights.add_lines_constraint( 1.0 );
        explicit_weights.add_surfaces_constraint( 1.0 );
        // Records alone are compared, so building them without solving is enough.
        explicit_weights.build_records();
        EXPECT_EQ(
            sorted_records( defaults ), sorted_records( explicit_weights ) );
        // Rules out both lists being empty and equal for that reason.
        EXPECT_FALSE( defaults.records().empty() );
    }

    TEST_F( FrameFieldSmootherTest, record_rules )
    {
        const auto& line = brep_.lines()[0];
        // Vertex 1 is the middle of a two-segment line, vertex 0 a corner.
        const auto line_middle
            = brep_.unique_vertex( { line.component_id(), 1 } );
        const auto [surface, face_vertex] = face_centre_vertex( brep_ );
        ASSERT_NE( surface, nullptr );
        const auto face_unique
            = brep_.unique_vertex( { surface->component_id(), face_vertex } );

        Impl smoother { frame_field_ };
        // Registered twice: the line's tangent with weight 1.
        smoother.add_vertex_constraint( line.component_id(), 1, 5.0 );
        smoother.add_vertex_constraint( line.component_id(), 1, 5.0 );
        // A corner registered twice gets nothing.
        smoother.add_vertex_constraint( line.component_id(), 0, 5.0 );
        smoother.add_vertex_constraint( line.component_id(), 0, 5.0 );
        // The face centre gets one record along its vertex normal, keeping weight 2.
        smoother.add_vertex_constraint(
            surface->component_id(), face_vertex, 2.0 );
        smoother.build_records();

        const auto& mesh = line.mesh();
        // From point 1 toward point 0, normalized.
        const auto tangent
            = Vector< 3 > { mesh.point( 1 ), mesh.point( 0 ) }.normalize();
        const auto normal
            = surface->mesh().polygon_vertex_normal( face_vertex ).value();
        std::vector< Record > expected { { line_middle, tangent.value( 0 ),
                                             tangent.value( 1 ),
                                             tangent.value( 2 ), 1.0 },
            { face_unique, normal.value( 0 ), normal.value( 1 ),
                normal.value( 2 ), 2.0 } };
        // Sorted the same way as the records, so entries pair up by position.
        std::sort( expected.begin(), expected.end() );
        const auto records = sorted_records( smoother );
        // Only two records: the duplicate line registrations merge and the corner gives none.
        ASSERT_EQ( records.size(), 2u );
        for ( index_t r = 0; r < 2; ++r )
        {
            expect_record_near( records[r], expected[r] );
        }

        // A zero weight leaves no record after build_records.
        Impl zero { frame_field_ };
        zero.add_vertex_constraint( surface->component_id(), face_vertex, 0.0 );
        zero.build_records();
        EXPECT_TRUE( zero.records().empty() );
    }

    TEST_F( FrameFieldSmootherTest,
        interior_line_tangent_points_from_second_to_first )
    {
        Impl smoother { frame_field_ };
        const auto& line = brep_.lines()[0];
        const auto& mesh = line.mesh();
        // The middle of a two-segment line has two edges. The expected tangent runs from the
        // vertex across the second edge to the vertex across the first.
        const auto edges = mesh.edges_around_vertex( 1 );
        ASSERT_EQ( edges.size(), 2u );
        const auto first = mesh.edge_vertex( edges[0].opposite() );
        const auto second = mesh.edge_vertex( edges[1].opposite() );
        const auto expected
            = Vector< 3 > { mesh.point( second ), mesh.point( first ) }
                  .normalize();
        // Called without build_records, straight from the line vertex.
        const auto tangent
            = smoother.line_tangent( { line.component_id(), 1 } );
        for ( local_index_t k = 0; k < 3; ++k )
        {
            EXPECT_NEAR( tangent.value( k ), expected.value( k ), 1e-12 );
        }
    }

    TEST_F( FrameFieldSmootherTest, system_rows_and_initial_guess )
    {
        const auto [surface, face_vertex] = face_centre_vertex( brep_ );
        ASSERT_NE( surface, nullptr );
        Impl smoother { frame_field_ };
        smoother.add_vertex_constraint(
            surface->component_id(), face_vertex, 2.0 );
        smoother.add_line_constraint( brep_.lines()[3], 1.0 );
        smoother.build_records();
        smoother.assemble();

        const auto& solid = frame_field_.solid();
        // N vertices, E solid edges and c records size the system below.
        const auto N = solid.nb_vertices();
        const auto E = solid.edges().nb_edges();
        const auto c = static_cast< index_t >( smoother.records().size() );
        const auto system = detail::linear_solver_system( smoother.solver() );
        // Nine rows per edge and nine per record, so with c = 2 that is 9 E + 18.
        ASSERT_EQ( system.right_hand_side.size(), 9 * ( E + c ) );
        // Two coefficients per smoothness row make 18 per edge, and three per record row make 27
        // per record.
        EXPECT_EQ( system.coefficients.size(), 18 * E + 27 * c );
        index_t max_column = 0;
        for ( const auto& coefficient : system.coefficients )
        {
            max_column = std::max( max_column, coefficient.column );
        }
        // Nine variables per vertex come first, then two per record. For c = 2 the extra columns
        // are 9 N to 9 N + 3, so the largest is 9 N + 2 c - 1.
        EXPECT_EQ( max_column, 9 * N + 2 * c - 1 );
        // Smoothness rows first, one per edge and coefficient.
        EXPECT_EQ( system.coefficients[0].row, 0u );
        EXPECT_EQ( system.coefficients[0].value, -1.0 );
        EXPECT_EQ( system.coefficients[1].value, 1.0 );
        // Record i's rows start at 9 E + 9 i; its own variable first, W = 100
        // w.
        for ( index_t i = 0; i < c; ++i )
        {
            // Record i's coefficients follow all 18 E smoothness coefficients and 27 per earlier
            // record, so record 1 starts at 18 E + 27.
            const auto& first = system.coefficients[18 * E + 27 * i];
            const auto& record = smoother.records()[i];
            EXPECT_EQ( first.row, 9 * E + 9 * i );
            EXPECT_EQ( first.column, 9 * record.vertex );
            // The face record registered with weight 2 expects 200 here.
            EXPECT_DOUBLE_EQ( first.value, 100 * record.weight );
            // Then come the record's two own variables, after every vertex block.
            EXPECT_EQ( system.coefficients[18 * E + 27 * i + 1].column,
                9 * N + 2 * i );
            EXPECT_EQ( system.coefficients[18 * E + 27 * i + 2].column,
                9 * N + 2 * i + 1 );
        }

        // Overwrites the nine variables of each recorded vertex.
        smoother.compute_initial_guess();
        for ( const auto& record : smoother.records() )
        {
            // The direction's angles give a rotation, which is applied to the reference
            // nine-vector q_ref.
            const auto expected
                = internal::harmonic_rotation(
                      internal::direction_angles( record.direction ) )
                * internal::octahedral_frame_constants().q_ref;
            for ( local_index_t j = 0; j < 9; ++j )
            {
                // Exact equality holds because the same computation is repeated here.
                EXPECT_DOUBLE_EQ(
                    smoother.solver().variable( 9 * record.vertex + j ),
                    expected.value( j ) );
            }
        }
    }

    TEST_F( FrameFieldSmootherTest, frames_follow_the_box_faces )
    {
        // Captures down to trace level, so the smoother's progress messages can be checked.
        test::CapturedLog log { Logger::Level::trace };
        FrameFieldSmoother smoother { frame_field_ };
        smoother.add_brep_constraint( 1.0 );
        smoother.smooth_frame_field();
        EXPECT_TRUE( logged( log, "[FrameFieldSmoother] Assembling matrix" ) );
        EXPECT_TRUE( logged( log, "[FrameFieldSmoother] Completed in " ) );

        // About 0.9962: an axis within 5 degrees of a direction has a larger absolute cosine with
        // it.
        const double cos5 = std::cos( 5 * std::numbers::pi / 180 );
        for ( const auto& surface : brep_.surfaces() )
        {
            // Box faces are flat, so polygon 0's normal stands for the whole surface.
            const auto normal = surface.mesh().polygon_normal( 0 ).value();
            for ( index_t v = 0; v < surface.mesh().nb_vertices(); ++v )
            {
                const auto unique
                    = brep_.unique_vertex( { surface.component_id(), v } );
                EXPECT_GT(
                    best_alignment( frame_field_.frame( unique ), normal ),
                    cos5 )
                    << unique;
            }
        }
        // On a box the field is constant: every frame is aligned with the axes.
        for ( index_t v = 0; v < frame_field_.solid().nb_vertices(); ++v )
        {
            // Every vertex, not just those under a constraint, must have an axis near each
            // coordinate axis.
            for ( const auto& axis :
                { Vector< 3 > { { 1, 0, 0 } }, Vector< 3 > { { 0, 1, 0 } },
                    Vector< 3 > { { 0, 0, 1 } } } )
            {
                EXPECT_GT(
                    best_alignment( frame_field_.frame( v ), axis ), cos5 );
            }
        }
    }

    // A box large enough for the solver's multigrid over the vertices:
    // the frames still follow the axes everywhere.
    TEST( FrameFieldSmootherMultigridTest,
        frames_of_a_larger_box_follow_the_axes )
    {
        // A plain TEST gets no SetUpTestSuite, so it initializes the library itself.
        NumericsFrameFieldLibrary::initialize();
        auto brep = build_box_brep( 8 );
        FrameField frame_field { brep };
        Impl smoother { frame_field };
        // With nothing registered, the records are those of lines and surfaces at weight 1, as the
        // first test checks.
        smoother.smooth_frame_field();
        const auto& report
            = internal::linear_solver_report( smoother.solver() );
        // More than one level shows the solve went through multigrid, and success shows it
        // converged.
        EXPECT_GT( report.multigrid_levels, 1 );
        EXPECT_TRUE( report.success );

        const double cos5 = std::cos( 5 * std::numbers::pi / 180 );
        for ( index_t v = 0; v < frame_field.solid().nb_vertices(); ++v )
        {
            for ( const auto& axis :
                { Vector< 3 > { { 1, 0, 0 } }, Vector< 3 > { { 0, 1, 0 } },
                    Vector< 3 > { { 0, 0, 1 } } } )
            {
                EXPECT_GT(
                    best_alignment( frame_field.frame( v ), axis ), cos5 )
                    << v;
            }
        }
    }

    TEST_F( FrameFieldSmootherTest,
        gradient_constraint_registers_interior_vertices )
    {
        const auto& block = brep_.blocks()[0];
        const auto& mesh = block.mesh();
        // Filled below with x + 2 y, whose gradient is ( 1, 2, 0 ) everywhere.
        auto values
            = mesh.vertex_attribute_manager()
                  .find_or_create_attribute< VariableAttribute, double >(
                      "height", 0., { false, false, true } );
        index_t interior = 0;
        for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
        {
            const auto& p = mesh.point( v );
            values->set_value( v, p.value( 0 ) + 2 * p.value( 1 ) );
            // Counts vertices off the border; only these are expected to get a constraint.
            interior += mesh.is_vertex_on_border( v ) ? 0 : 1;
        }
        ASSERT_GT( interior, 0u );
        // An integer attribute of the same kind of data is left alone.
        mesh.vertex_attribute_manager()
            .find_or_create_attribute< VariableAttribute, int >(
                "level", 0, { false, false, true } );

        Impl smoother { frame_field_ };
        // An int attribute and an absent name both register nothing.
        smoother.add_gradient_constraint( "level", 1.0 );
        smoother.add_gradient_constraint( "absent", 1.0 );
        EXPECT_TRUE( smoother.constraints().empty() );

        smoother.add_gradient_constraint( "height", 3.0 );
        // One constraint per interior vertex, keyed by unique vertex.
        EXPECT_EQ( smoother.constraints().size(), interior );
        // About ( 0.447, 0.894, 0 ).
        const auto expected = Vector< 3 > { { 1, 2, 0 } }.normalize();
        for ( const auto& [unique, registrations] : smoother.constraints() )
        {
            ASSERT_EQ( registrations.size(), 1u );
            // Each gradient registration carries a direction.
            const auto& direction = registrations[0].direction.value();
            EXPECT_EQ( registrations[0].weight, 3.0 );
            for ( local_index_t k = 0; k < 3; ++k )
            {
                EXPECT_NEAR( direction.value( k ), expected.value( k ), 1e-9 );
            }
        }
        smoother.build_records();
        // Each registration becomes exactly one record.
        EXPECT_EQ( smoother.records().size(), interior );
    }

    TEST_F(
        FrameFieldSmootherTest, gradient_is_averaged_with_its_neighbours_once )
    {
        const auto& mesh = brep_.blocks()[0].mesh();
        // Filled below with x² + y, whose gradient ( 2 x, 1, 0 ) varies, so the averaging changes
        // the values.
        auto values
            = mesh.vertex_attribute_manager()
                  .find_or_create_attribute< VariableAttribute, double >(
                      "bowl", 0., { false, false, true } );
        for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
        {
            const auto& p = mesh.point( v );
            values->set_value( v, p.value( 0 ) * p.value( 0 ) + p.value( 1 ) );
        }
        // The gradient is computed here first, to keep the raw values; the call returns the
        // attribute's name.
        const auto name
            = compute_solid_scalar_function_gradient( mesh, "bowl" );
        const auto gradient
            = mesh.vertex_attribute_manager().find_attribute< Vector< 3 > >(
                name );
        std::vector< Vector< 3 > > before;
        for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
        {
            before.push_back( gradient->value( v ) );
        }

        // Registering the gradient smooths that same attribute in place.
        Impl smoother { frame_field_ };
        smoother.add_gradient_constraint( "bowl", 1.0 );
        // The expected value is half the vertex's raw gradient plus half the 1 / d weighted mean
        // of its neighbours' raw gradients. Neighbours at distances 1 and 2 weigh 1 and 0.5,
        // giving a mean of ( g1 + 0.5 g2 ) / 1.5.
        for ( index_t z = 0; z < mesh.nb_vertices(); ++z )
        {
            Vector< 3 > sum;
            double weights { 0 };
            for ( const auto other : mesh.vertices_around_vertex( z ) )
            {
                const auto d = point_point_distance(
                    mesh.point( z ), mesh.point( other ) );
                // Scaling by 0.5 / d here, then dividing by the sum of 1 / d, yields half the
                // weighted mean.
                sum += before[other] * ( 0.5 / d );
                weights += 1 / d;
            }
            // Neighbours enter with their raw values, so each gradient must be averaged once, from
            // the values before the call. A second pass, or a sweep reading already-updated
            // neighbours, would give other numbers.
            const auto expected = before[z] * 0.5 + sum / weights;
            for ( local_index_t k = 0; k < 3; ++k )
            {
                EXPECT_NEAR( gradient->value( z ).value( k ),
                    expected.value( k ), 1e-12 )
                    << z;
            }
        }
    }
} // namespace quarn
