/*
 * Checks how FrameField is built from a BRep and what it exposes. The constructor refuses a block
 * that is not a TetrahedralSolid3D or that has no mesh, and the tests confirm that the BRep's
 * counts stay the same when it does. Otherwise it joins every block into one solid. That solid's
 * vertices are the BRep's unique vertices, its tetrahedra come block after block, and
 * block_element maps each of them back to its block and local index. Frames start as the default
 * Frame<3> and survive a move. normalize, apply_metric and apply_inverse_metric rescale each axis
 * of each frame. The fixtures MergedSolid and FrameRescaling build the BRep before the FrameField
 * that reads it.
 */
#include <quarn/numerics/frame_field/frame_field.hpp>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <quarn/common/metric/constant_metric.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "exception_message.hpp"
#include "hand_built_brep.hpp"

namespace
{
    using namespace quarn;

    // Derived fixtures inherit this SetUpTestSuite, so the numerics library is initialized once
    // per suite, before any test there builds a FrameField.
    class FrameFieldTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            NumericsFrameFieldLibrary::initialize();
        }
    };

    // A snapshot of sizes used to detect any change to a BRep. The defaulted == compares all three
    // members, and compares the vectors element by element in block order.
    struct BRepCounts
    {
        index_t nb_unique_vertices;
        std::vector< index_t > nb_block_vertices;
        std::vector< index_t > nb_block_polyhedra;

        bool operator==( const BRepCounts& ) const = default;
    };

    // Records one entry per block, in brep.blocks() order. Adding, splitting or remeshing any
    // block therefore changes the result.
    BRepCounts counts( const BRep& brep )
    {
        BRepCounts result { brep.nb_unique_vertices(), {}, {} };
        for ( const auto& block : brep.blocks() )
        {
            result.nb_block_vertices.push_back( block.mesh().nb_vertices() );
            result.nb_block_polyhedra.push_back( block.mesh().nb_polyhedra() );
        }
        return result;
    }

    // A first block that conditioning would split (two corners on one
    // edge), so that any change before the checks would show.
    BRep brep_with_splittable_block()
    {
        // Tags pair with the points by index: vertices 0 and 1 are corners, vertices 2 and 3 are
        // inner.
        return test::build_single_block_brep( test::unit_tetrahedron_points(),
            { { 0, 1, 2, 3 } },
            { test::corner, test::corner, test::inner, test::inner } );
    }

    // The second block holds a HybridSolid with one tetrahedron, not a TetrahedralSolid. The first
    // block is the splittable one, so a refusal that came after any conditioning would show in the
    // counts.
    TEST_F( FrameFieldTest, RefusesBlocksNotMeshedWithATetrahedralSolid )
    {
        auto brep = brep_with_splittable_block();
        {
            // The builder is scoped to this block, so it no longer exists when the BRep is counted
            // and handed to FrameField.
            BRepBuilder builder { brep };
            const auto block = builder.add_block();
            auto mesh = HybridSolid< 3 >::create();
            auto mesh_builder = HybridSolidBuilder< 3 >::create( *mesh );
            for ( const auto& point : test::unit_tetrahedron_points() )
            {
                mesh_builder->create_point( point );
            }
            mesh_builder->create_tetrahedron( { 0, 1, 2, 3 } );
            builder.update_block_mesh( block, std::move( mesh ) );
        }
        const auto before = counts( brep );

        // The temporary FrameField is built inside the lambda. The expected text names the check
        // that the second block fails.
        EXPECT_EQ( test::exception_message( [&] { FrameField { brep }; } ),
            "[FrameField] Only Blocks with TetrahedralSolid3D are supported" );
        // The refusal must come before any change to the BRep, for example before the first block
        // is split.
        EXPECT_TRUE( counts( brep ) == before );
    }

    TEST_F( FrameFieldTest, RefusesEmptyBlocks )
    {
        auto brep = brep_with_splittable_block();
        // The block is added with no mesh ever given to it.
        BRepBuilder { brep }.add_block();
        const auto before = counts( brep );

        EXPECT_EQ( test::exception_message( [&] { FrameField { brep }; } ),
            "[FrameField] Only meshed Blocks are supported" );
        EXPECT_TRUE( counts( brep ) == before );
    }

    // Pins the type name that the refusal message cites, so a change to it shows here as well as
    // there.
    TEST_F( FrameFieldTest, TheTetrahedralSolidTypeNameIsTheCheckedOne )
    {
        EXPECT_EQ(
            TetrahedralSolid< 3 >::type_name_static(), "TetrahedralSolid3D" );
    }

    // A corner standing apart from the block still has its unique vertex,
    // hence a solid vertex and a frame, used by no tetrahedron.
    TEST_F( FrameFieldTest, UniqueVertexOutsideEveryBlockIsAnIsolatedVertex )
    {
        auto brep = test::build_single_block_brep(
            test::unit_tetrahedron_points(), { { 0, 1, 2, 3 } },
            { test::inner, test::inner, test::inner, test::inner } );
        {
            BRepBuilder builder { brep };
            // The corner's point (5, 5, 5) lies outside the unit tetrahedron, and it gets a fresh
            // unique vertex of its own.
            const auto corner = builder.add_corner();
            const auto vertex
                = builder.corner_mesh_builder( corner )->create_point(
                    Point< 3 > { { 5, 5, 5 } } );
            builder.set_unique_vertex(
                { brep.corner( corner ).component_id(), vertex },
                builder.create_unique_vertex() );
        }
        const FrameField frame_field { brep };

        const auto& solid = frame_field.solid();
        // The four block vertices come first, so the corner's unique vertex is index 4. The check
        // at index 4 asks for an isolated vertex that still carries the default frame.
        ASSERT_EQ( solid.nb_vertices(), 5 );
        EXPECT_EQ( solid.nb_polyhedra(), 1 );
        EXPECT_TRUE( solid.is_vertex_isolated( 4 ) );
        EXPECT_EQ( frame_field.frame( 4 ), Frame< 3 > {} );
    }

    // Members are initialized in declaration order, so brep_ is built before frame_field_ reads
    // it. Swapping the two declarations would give FrameField an unbuilt BRep.
    class MergedSolid : public FrameFieldTest
    {
    protected:
        MergedSolid()
            : brep_( build_two_boxes_brep( 2 ) )
            , frame_field_( brep_ )
        {
        }

        BRep brep_;
        FrameField frame_field_;
    };

    // Each block vertex's point must sit at its unique vertex index in the solid, so solid vertex
    // indices are the unique vertex indices.
    TEST_F( MergedSolid, VerticesAreTheUniqueVertices )
    {
        const auto& solid = frame_field_.solid();
        ASSERT_EQ( solid.nb_vertices(), brep_.nb_unique_vertices() );
        for ( const auto& block : brep_.blocks() )
        {
            const auto& mesh = block.mesh();
            for ( index_t vertex = 0; vertex < mesh.nb_vertices(); vertex++ )
            {
                const auto unique_vertex
                    = brep_.unique_vertex( { block.component_id(), vertex } );
                EXPECT_EQ( solid.point( unique_vertex ), mesh.point( vertex ) );
            }
        }
    }

    TEST_F( MergedSolid, TetrahedraFollowTheBlocksInOrderWithTheirVertexOrder )
    {
        const auto& solid = frame_field_.solid();
        // offset accumulates the tetrahedron counts of the earlier blocks. For example, if the
        // first block had 6 tetrahedra, the second block's tetrahedron 0 would be solid
        // tetrahedron 6.
        index_t offset { 0 };
        for ( const auto& block : brep_.blocks() )
        {
            const auto& mesh = block.mesh();
            for ( index_t tetrahedron = 0; tetrahedron < mesh.nb_polyhedra();
                  tetrahedron++ )
            {
                const auto& element
                    = frame_field_.block_element( offset + tetrahedron );
                EXPECT_EQ( element.block_id, block.id() );
                EXPECT_EQ( element.tetrahedron_id, tetrahedron );
                for ( local_index_t v = 0; v < 4; v++ )
                {
                    EXPECT_EQ(
                        solid.polyhedron_vertex( { offset + tetrahedron, v } ),
                        brep_.unique_vertex( { block.component_id(),
                            mesh.polyhedron_vertex( { tetrahedron, v } ) } ) );
                }
            }
            offset += mesh.nb_polyhedra();
        }
        // The total equals the sum over blocks, so no tetrahedron is added or dropped.
        EXPECT_EQ( solid.nb_polyhedra(), offset );
    }

    TEST_F( MergedSolid, SecondBlockElementsAreShiftedByTheFirstBlock )
    {
        const auto& first = brep_.blocks()[0];
        const auto& second = brep_.blocks()[1];
        const auto nb_first = first.mesh().nb_polyhedra();
        // nb_first + 3 must map to local tetrahedron 3 of the second block. nb_first - 1, the last
        // of the first block, checks the other side of the boundary.
        const auto& element = frame_field_.block_element( nb_first + 3 );
        EXPECT_EQ( element.block_id, second.id() );
        EXPECT_EQ( element.tetrahedron_id, 3 );
        EXPECT_EQ(
            frame_field_.block_element( nb_first - 1 ).block_id, first.id() );
    }

    // Inside each block the adjacencies are the block's; across the shared
    // surface x = 2 they join the two blocks, and only the outer box
    // boundary is left on the border.
    TEST_F( MergedSolid, AdjacenciesSpanTheSharedSurface )
    {
        const auto& solid = frame_field_.solid();
        index_t nb_across { 0 };
        for ( index_t tetrahedron = 0; tetrahedron < solid.nb_polyhedra();
              tetrahedron++ )
        {
            const auto& element = frame_field_.block_element( tetrahedron );
            const auto& block_mesh = brep_.block( element.block_id ).mesh();
            // Recovering the block's offset this way relies on each block's tetrahedra being
            // contiguous in the solid.
            const auto offset = tetrahedron - element.tetrahedron_id;
            for ( local_index_t f = 0; f < 4; f++ )
            {
                const PolyhedronFacet facet { tetrahedron, f };
                const auto in_block = block_mesh.polyhedron_adjacent(
                    { element.tetrahedron_id, f } );
                const auto in_solid = solid.polyhedron_adjacent( facet );
                // An adjacency inside the block must reappear as the same neighbour, shifted by
                // that block's offset.
                if ( in_block )
                {
                    ASSERT_TRUE( in_solid );
                    EXPECT_EQ( *in_solid, *in_block + offset );
                    continue;
                }
                // A facet on the block's border either lies on the plane x = 2, where the solid
                // must give it a neighbour, or lies on the outer box, where it must stay on the
                // border. The plane is identified by the facet barycenter's x, to within 1e-12.
                const auto barycenter
                    = solid.polyhedron_facet_barycenter( facet );
                const auto on_shared
                    = std::fabs( barycenter.value( 0 ) - 2 ) < 1e-12;
                EXPECT_EQ( in_solid.has_value(), on_shared )
                    << barycenter.string();
                // A neighbour across the shared plane must come from the other block.
                if ( on_shared && in_solid )
                {
                    EXPECT_NE( frame_field_.block_element( *in_solid ).block_id,
                        element.block_id );
                    nb_across++;
                }
            }
        }
        // At least one crossing must be found, so the checks above cannot all pass vacuously.
        EXPECT_GT( nb_across, 0 );
    }

    // Every vertex pair of every tetrahedron must be an existing edge, which needs the edges to be
    // enabled and filled.
    TEST_F( MergedSolid, EdgesAreEnabled )
    {
        const auto& solid = frame_field_.solid();
        ASSERT_TRUE( solid.are_edges_enabled() );
        for ( index_t tetrahedron = 0; tetrahedron < solid.nb_polyhedra();
              tetrahedron++ )
        {
            for ( const auto& edge :
                solid.polyhedron_edges_vertices( tetrahedron ) )
            {
                EXPECT_TRUE( solid.edges().edge_from_vertices( edge ) );
            }
        }
    }

    TEST_F( MergedSolid, FramesStartAsTheUnitAxes )
    {
        // The default Frame<3> is the unit axes, and every vertex must still hold it right after
        // construction.
        const Frame< 3 > axes;
        for ( index_t vertex = 0; vertex < frame_field_.solid().nb_vertices();
              vertex++ )
        {
            EXPECT_EQ( frame_field_.frame( vertex ), axes );
        }
    }

    TEST_F( MergedSolid, MovedFrameFieldKeepsSolidAndFrames )
    {
        // A cyclic permutation of the axes, so it differs from the default frame at vertex 5.
        Frame< 3 > frame { { Vector< 3 > { { 0, 1, 0 } },
            Vector< 3 > { { 0, 0, 1 } }, Vector< 3 > { { 1, 0, 0 } } } };
        frame_field_.set_frame( 5, frame );
        const auto* solid = &frame_field_.solid();

        const FrameField moved { std::move( frame_field_ ) };
        // The solid's address must not change across the move, so the moved field holds the same
        // solid object, the same BRep and the frame that was set.
        EXPECT_EQ( &moved.solid(), solid );
        EXPECT_EQ( &moved.brep(), &brep_ );
        EXPECT_EQ( moved.frame( 5 ), frame );
    }

    // Lengths that vary with the position and the direction.
    class GradedAnisotropicMetric final : public Metric< 3 >
    {
    public:
        [[nodiscard]] double length( const Point< 3 >& point,
            const Vector< 3 >& unit_direction ) const override
        {
            // For example, at x = 1 along the z axis the length is 2 * 3 = 6, and at x = 0 along
            // the x axis it is 1.
            return ( 1 + point.value( 0 ) )
                * ( 1 + 2 * std::fabs( unit_direction.value( 2 ) ) );
        }
    };

    // Every vertex gets the same rotated axes but with its own, non-unit lengths. Each operation
    // must therefore rescale every direction separately rather than rely on unit input.
    class FrameRescaling : public FrameFieldTest
    {
    protected:
        FrameRescaling()
            : brep_( build_box_brep( 2 ) )
            , frame_field_( brep_ )
        {
            // Rotated about z and then x, each axis with its own length.
            const double c { std::cos( 0.5 ) };
            const double s { std::sin( 0.5 ) };
            const Vector< 3 > x { { c, s, 0 } };
            // y is a unit vector orthogonal to x: x·y = -s c² + s c² = 0 and |y|² = s²c² + c⁴ + s²
            // = 1. z = x × y then completes a right-handed unit triple.
            const Vector< 3 > y { { -s * c, c * c, s } };
            const Vector< 3 > z { x.cross( y ) };
            for ( index_t vertex = 0; vertex < nb_vertices(); vertex++ )
            {
                // For example, vertex 3 has scale 0.13, so its axes have lengths 0.13, 0.26 and
                // 0.39.
                const double scale = 0.1 + 0.01 * vertex;
                frame_field_.set_frame( vertex,
                    Frame< 3 > {
                        { x * scale, y * ( 2 * scale ), z * ( 3 * scale ) } } );
            }
            units_ = { x, y, z };
        }

        [[nodiscard]] index_t nb_vertices() const
        {
            return frame_field_.solid().nb_vertices();
        }

        // Every direction of every frame is its unit axis times the length.
        template < typename Length >
        void expect_directions( const Length& length ) const
        {
            for ( index_t vertex = 0; vertex < nb_vertices(); vertex++ )
            {
                const auto& point = frame_field_.solid().point( vertex );
                for ( local_index_t axis = 0; axis < 3; axis++ )
                {
                    // The expected direction is the saved unit axis scaled by the length at the
                    // vertex point along that axis. ASSERT stops at the first mismatch, and the
                    // tolerance is 1e-12 per coordinate.
                    const auto expected
                        = units_[axis] * length( point, units_[axis] );
                    const auto& direction
                        = frame_field_.frame( vertex ).direction( axis );
                    for ( local_index_t i = 0; i < 3; i++ )
                    {
                        ASSERT_NEAR(
                            direction.value( i ), expected.value( i ), 1e-12 )
                            << "vertex " << vertex << " axis " << int( axis );
                    }
                }
            }
        }

        BRep brep_;
        FrameField frame_field_;
        // The unit axes shared by every vertex, kept so the expected directions can be rebuilt
        // after rescaling.
        std::array< Vector< 3 >, 3 > units_;
    };

    TEST_F( FrameRescaling, NormalizeKeepsDirectionsAtUnitLength )
    {
        frame_field_.normalize();
        expect_directions(
            []( const Point< 3 >&, const Vector< 3 >& ) { return 1.; } );
    }

    TEST_F( FrameRescaling, ConstantMetricGivesItsLengthToEveryDirection )
    {
        const ConstantMetric< 3 > metric { 2.5 };
        // A constant 2.5 sets every axis length to 2.5. The inverse then gives 1 / 2.5 = 0.4.
        frame_field_.apply_metric( metric );
        expect_directions(
            []( const Point< 3 >&, const Vector< 3 >& ) { return 2.5; } );
        frame_field_.apply_inverse_metric( metric );
        expect_directions(
            []( const Point< 3 >&, const Vector< 3 >& ) { return 0.4; } );
    }

    // Each operation starts from unit directions, so applying the metric
    // and then its inverse leaves the inverse lengths, not unit ones.
    TEST_F( FrameRescaling, AnisotropicMetricIsQueriedAtTheVertexAlongTheAxis )
    {
        const GradedAnisotropicMetric metric;
        // The expected lengths query the metric at each vertex's own point along each unit axis.
        // Normalizing afterwards must give unit lengths again.
        frame_field_.apply_metric( metric );
        expect_directions(
            [&metric]( const Point< 3 >& point, const Vector< 3 >& unit )
            { return metric.length( point, unit ); } );
        frame_field_.apply_inverse_metric( metric );
        expect_directions(
            [&metric]( const Point< 3 >& point, const Vector< 3 >& unit )
            { return 1. / metric.length( point, unit ); } );
        frame_field_.normalize();
        expect_directions(
            []( const Point< 3 >&, const Vector< 3 >& ) { return 1.; } );
    }

    TEST_F( FrameRescaling, ZeroDirectionErrorReachesTheCaller )
    {
        const auto vertex = nb_vertices() / 2;
        // A middle vertex gets a y axis of length 1e-31. Each of the three operations must let the
        // division error escape unchanged, with its exact message.
        frame_field_.set_frame( vertex,
            Frame< 3 > {
                { Vector< 3 > { { 1, 0, 0 } }, Vector< 3 > { { 0, 1e-31, 0 } },
                    Vector< 3 > { { 0, 0, 1 } } } } );
        const ConstantMetric< 3 > metric { 2. };
        const auto expected
            = "[Point::operator/] Cannot divide Point by something close to "
              "zero";
        EXPECT_EQ( test::exception_message( [&] { frame_field_.normalize(); } ),
            expected );
        EXPECT_EQ( test::exception_message(
                       [&] { frame_field_.apply_metric( metric ); } ),
            expected );
        EXPECT_EQ( test::exception_message(
                       [&] { frame_field_.apply_inverse_metric( metric ); } ),
            expected );
    }
} // namespace
