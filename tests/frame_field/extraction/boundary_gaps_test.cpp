#include "extraction/boundary_gaps.hpp"

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/model/brep_builder.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <quarn/common/metric/constant_metric.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "extraction/vertex_blocks.hpp"
#include "hexahedra_fixture.hpp"

namespace
{
    using namespace quarn;

    class BoundaryGapsTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            NumericsFrameFieldLibrary::initialize();
        }
    };

    // A frame field on its own model, and hexahedra placed by the test.
    class GapScene
    {
    public:
        explicit GapScene( BRep frame_model )
            : frame_model_ { std::make_unique< BRep >(
                std::move( frame_model ) ) }
            , frame_field_ { *frame_model_ }
        {
        }

        FrameField& frame_field()
        {
            return frame_field_;
        }
        Hexes& hexes()
        {
            return hexes_;
        }
        const HybridSolid< 3 >& mesh() const
        {
            return *hexes_.mesh;
        }

        void set_frames( const Frame< 3 >& frame )
        {
            for ( index_t vertex = 0;
                  vertex < frame_field_.solid().nb_vertices(); vertex++ )
            {
                frame_field_.set_frame( vertex, frame );
            }
        }

        // Prepares the inputs as the extraction does and returns the
        // hexahedra the stage added.
        std::vector< index_t > close_gaps( const BRep& model )
        {
            HybridSolidBuilder< 3 >::create( *hexes_.mesh )
                ->compute_polyhedron_adjacencies();
            const auto blocks
                = detail::compute_blocks_containing_vertices( hexes_ );
            const auto hex_search = test::vertex_search( *hexes_.mesh );
            const auto frame_search
                = test::vertex_search( frame_field_.solid() );
            const auto nb_vertices = hexes_.mesh->nb_vertices();
            const auto nb_before = hexes_.mesh->nb_polyhedra();
            detail::close_boundary_gaps( hexes_, hex_search, *blocks,
                frame_field_, frame_search, model );
            EXPECT_EQ( hexes_.mesh->nb_vertices(), nb_vertices );
            std::vector< index_t > added;
            for ( auto hexahedron = nb_before;
                  hexahedron < hexes_.mesh->nb_polyhedra(); hexahedron++ )
            {
                added.push_back( hexahedron );
            }
            return added;
        }

    private:
        std::unique_ptr< BRep > frame_model_;
        FrameField frame_field_;
        Hexes hexes_;
    };

    std::vector< uuid > block_ids( const BRep& model )
    {
        std::vector< uuid > ids;
        for ( const auto& block : model.blocks() )
        {
            ids.push_back( block.id() );
        }
        return ids;
    }

    std::vector< uuid > sorted( const detail::VertexBlocks& blocks )
    {
        std::vector< uuid > values { blocks.begin(), blocks.end() };
        std::sort( values.begin(), values.end() );
        return values;
    }

    bool are_adjacent(
        const HybridSolid< 3 >& mesh, index_t polyhedron, index_t other )
    {
        for ( local_index_t facet = 0; facet < 6; facet++ )
        {
            if ( mesh.polyhedron_adjacent( { polyhedron, facet } ) == other )
            {
                return true;
            }
        }
        return false;
    }

    // Two layers of two hexahedra stacked along z, in the box [0, 4]^3,
    // whose frames are 1.5 long along z and 1 along x and y. The gap between
    // the layers is a multiple of the frame length along z.
    struct StackedLayers
    {
        double gap_in_lengths;
        bool bridged;
    };

    void PrintTo( const StackedLayers& layers, std::ostream* stream )
    {
        *stream << "gap of " << layers.gap_in_lengths << " lengths";
    }

    class StackedLayersTest
        : public BoundaryGapsTest,
          public ::testing::WithParamInterface< StackedLayers >
    {
    };

    constexpr double LENGTH_ALONG_Z { 1.5 };

    TEST_P( StackedLayersTest, BridgesGapsOfOneFrameLengthOnce )
    {
        GapScene scene { build_box_brep( 4 ) };
        scene.set_frames( Frame< 3 > {
            { Vector< 3 > { { 1, 0, 0 } }, Vector< 3 > { { 0, 1, 0 } },
                Vector< 3 > { { 0, 0, LENGTH_ALONG_Z } } } } );
        const auto& model = scene.frame_field().brep();
        const auto block = model.blocks()[0].id();
        const auto gap = GetParam().gap_in_lengths * LENGTH_ALONG_Z;
        const auto lower = test::add_hexahedra( scene.hexes(),
            Point< 3 > { { 0.5, 0.5, 0.1 } }, { 2, 1, 1 }, { 1, 1, 1 }, block );
        test::add_hexahedra( scene.hexes(),
            Point< 3 > { { 0.5, 0.5, 1.1 + gap } }, { 2, 1, 1 }, { 1, 1, 1 },
            block );

        const auto added = scene.close_gaps( model );

        if ( !GetParam().bridged )
        {
            EXPECT_TRUE( added.empty() );
            return;
        }
        // One bridge per facing pair, although each pair is met from both
        // layers.
        ASSERT_EQ( added.size(), 2 );
        const auto& mesh = scene.mesh();
        for ( index_t k = 0; k < 2; k++ )
        {
            const auto bridge = added[k];
            EXPECT_NEAR( mesh.polyhedron_volume( bridge ), gap, 1e-9 );
            const Point< 3 > expected_barycenter { { 1. + k, 1.,
                1.1 + gap / 2 } };
            EXPECT_TRUE( mesh.polyhedron_barycenter( bridge ).inexact_equal(
                expected_barycenter ) )
                << mesh.polyhedron_barycenter( bridge ).string();
            ASSERT_EQ( scene.hexes().hex_blocks.at( bridge ).size(), 1 );
            EXPECT_EQ( scene.hexes().hex_blocks.at( bridge )[0], block );
            // The lower hexahedron's top facet is closed by its bridge.
            EXPECT_EQ( mesh.polyhedron_adjacent( { lower[k], 1 } ), bridge );
        }
        EXPECT_TRUE( are_adjacent( mesh, added[0], added[1] ) );
        EXPECT_TRUE( are_adjacent( mesh, added[1], added[0] ) );
        const auto& block_hexes = scene.hexes().block_hexes.at( block );
        ASSERT_EQ( block_hexes.size(), 6 );
        EXPECT_EQ( block_hexes[4], added[0] );
        EXPECT_EQ( block_hexes[5], added[1] );
    }

    // Partners are searched within a fifth of the frame length (1.5) around
    // the pushed corners.
    INSTANTIATE_TEST_SUITE_P( GapSizes, StackedLayersTest,
        ::testing::Values( StackedLayers { 1., true },
            StackedLayers { 1.15, true },
            // Off by a quarter of the length, on either side; 0.75 would be
            // bridged if the length were read along another frame axis.
            StackedLayers { 0.75, false }, StackedLayers { 1.25, false } ) );

    // Two hexahedra facing each other along x across the surface shared by
    // the two boxes [0, 2]^3 and [2, 4] x [0, 2]^2; the one in the second
    // box is given the block of the row. The model also has a block that
    // shares no surface with the boxes.
    enum class FacingBlock
    {
        same,
        neighbour,
        unrelated
    };

    struct FacingHexahedra
    {
        std::string name;
        FacingBlock facing_block;
        double height;
        bool bridged;
    };

    void PrintTo( const FacingHexahedra& facing, std::ostream* stream )
    {
        *stream << facing.name;
    }

    class FacingHexahedraTest
        : public BoundaryGapsTest,
          public ::testing::WithParamInterface< FacingHexahedra >
    {
    };

    TEST_P( FacingHexahedraTest, BridgesOnlyRelatedBlocksInsideTheModel )
    {
        GapScene scene { build_two_boxes_brep( 2 ) };
        scene.frame_field().apply_metric( ConstantMetric< 3 > { 1. } );
        auto model = build_two_boxes_brep( 2 );
        const auto unrelated = BRepBuilder { model }.add_block();
        const auto blocks = block_ids( model );
        const auto facing = [&]
        {
            switch ( GetParam().facing_block )
            {
            case FacingBlock::same:
                return blocks[0];
            case FacingBlock::neighbour:
                return blocks[1];
            default:
                return unrelated;
            }
        }();
        const auto height = GetParam().height;
        test::add_hexahedra( scene.hexes(),
            Point< 3 > { { 0.25, 0.5, height } }, { 1, 1, 1 }, { 1, 1, 1 },
            blocks[0] );
        test::add_hexahedra( scene.hexes(),
            Point< 3 > { { 2.25, 0.5, height } }, { 1, 1, 1 }, { 1, 1, 1 },
            facing );

        const auto added = scene.close_gaps( model );

        if ( !GetParam().bridged )
        {
            EXPECT_TRUE( added.empty() );
            return;
        }
        ASSERT_EQ( added.size(), 1 );
        EXPECT_NEAR( scene.mesh().polyhedron_volume( added[0] ), 1., 1e-9 );
        // Its barycentre, at x = 1.75, lies in the first box.
        ASSERT_EQ( scene.hexes().hex_blocks.at( added[0] ).size(), 1 );
        EXPECT_EQ( scene.hexes().hex_blocks.at( added[0] )[0], blocks[0] );
        EXPECT_EQ( scene.mesh().polyhedron_adjacent( { 0, 3 } ), added[0] );
    }

    INSTANTIATE_TEST_SUITE_P( Blocks, FacingHexahedraTest,
        ::testing::Values(
            FacingHexahedra { "SameBlock", FacingBlock::same, 0.5, true },
            FacingHexahedra {
                "NeighbourBlock", FacingBlock::neighbour, 0.5, true },
            FacingHexahedra {
                "UnrelatedBlock", FacingBlock::unrelated, 0.5, false },
            // The bridge would lie above the model (z from 2.5 to 3.5).
            FacingHexahedra {
                "OutsideTheModel", FacingBlock::same, 2.5, false } ),
        []( const auto& info ) { return info.param.name; } );

    TEST_F( BoundaryGapsTest, RefusesABridgeJoiningTwoCornersToOneVertex )
    {
        GapScene scene { build_box_brep( 4 ) };
        scene.frame_field().apply_metric( ConstantMetric< 3 > { 1. } );
        const auto& model = scene.frame_field().brep();
        const auto block = model.blocks()[0].id();
        // The top corners at x = 0.5 and x = 0.8 both find the vertices at
        // x = 0.65 of the upper hexahedron within a fifth of the length.
        test::add_hexahedra( scene.hexes(), Point< 3 > { { 0.5, 0.5, 0.5 } },
            { 1, 1, 1 }, { 0.3, 1, 1 }, block );
        test::add_hexahedra( scene.hexes(), Point< 3 > { { 0.65, 0.5, 2.5 } },
            { 1, 1, 1 }, { 1, 1, 1 }, block );

        EXPECT_TRUE( scene.close_gaps( model ).empty() );
    }

    TEST( BlockNeighbours, BlocksSharingASurfaceAreNeighboursOfEachOther )
    {
        auto model = build_two_boxes_brep( 2 );
        const auto unrelated = BRepBuilder { model }.add_block();
        const auto blocks = block_ids( model );

        const auto neighbours = detail::block_neighbours( model );

        ASSERT_EQ( neighbours.size(), 3 );
        auto both = std::vector< uuid > { blocks[0], blocks[1] };
        std::sort( both.begin(), both.end() );
        EXPECT_EQ( sorted( neighbours.at( blocks[0] ) ), both );
        EXPECT_EQ( sorted( neighbours.at( blocks[1] ) ), both );
        EXPECT_TRUE( neighbours.at( unrelated ).empty() );

        const auto box = build_box_brep( 1 );
        const auto box_neighbours = detail::block_neighbours( box );
        ASSERT_EQ( box_neighbours.size(), 1 );
        EXPECT_EQ( sorted( box_neighbours.at( box.blocks()[0].id() ) ),
            std::vector< uuid > { box.blocks()[0].id() } );
    }
} // namespace
