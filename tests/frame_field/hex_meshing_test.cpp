/*
 * Checks mesh_with_hexahedra on small models at two depths. filtered_candidates fills only the
 * report, while hexahedral_model also builds a BRep. The tests cover the regular grid of a box,
 * the box's model structure, conformity of the face shared by two blocks, the scaled Jacobian
 * floor that drops hexahedra bent along a cylinder, and the column of hexahedra that follows a
 * well. Each meshing call is preceded by NumericsFrameFieldLibrary::initialize.
 */
#include <quarn/numerics/frame_field/internal/hex_meshing.hpp>

#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/geometry/point_point_distance.hpp>
#include <corvane/model/brep_consistency.hpp>
#include <corvane/model/io/load_brep_msh.hpp>
#include <quarn/common/metric/constant_metric.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

namespace quarn
{
    namespace
    {
        BRep load_model( std::string_view name )
        {
            return load_brep_msh( std::string { QUARN_TEST_DATA_DIR }
                + "/msh/hex/" + std::string { name } );
        }

        // Loads the model into a local and meshes it with a constant size at the requested depth,
        // returning only the result.
        internal::HexMeshingResult mesh( std::string_view name, double size,
            internal::HexMeshingDepth depth )
        {
            NumericsFrameFieldLibrary::initialize();
            auto model = load_model( name );
            return internal::mesh_with_hexahedra(
                model, ConstantMetric< 3 > { size }, depth );
        }

        // Every unique vertex of the model's surface quadrilaterals, by
        // surface, as sorted quadruples, and how many blocks use each as a
        // hexahedron facet.
        index_t count_quads_used_by_two_blocks( const BRep& model )
        {
            // Keyed by the facet's sorted unique vertices, so the same face seen from two
            // polyhedra, in any order or orientation, gets one key.
            absl::flat_hash_map< std::vector< index_t >, index_t > uses;
            for ( const auto& block : model.blocks() )
            {
                const auto& mesh = block.mesh();
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    for ( const auto& facet :
                        mesh.polyhedron_facets_vertices( p ) )
                    {
                        std::vector< index_t > key;
                        for ( const auto v : facet )
                        {
                            // unique_vertex maps a block-local vertex to the model-wide id, so a
                            // face shared by two blocks gives the same key from both.
                            key.push_back( model.unique_vertex(
                                { block.component_id(), v } ) );
                        }
                        std::sort( key.begin(), key.end() );
                        ++uses[key];
                    }
                }
            }
            index_t shared { 0 };
            for ( const auto& surface : model.surfaces() )
            {
                const auto& mesh = surface.mesh();
                for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
                {
                    std::vector< index_t > key;
                    for ( local_index_t v = 0;
                          v < mesh.nb_polygon_vertices( p ); ++v )
                    {
                        key.push_back(
                            model.unique_vertex( { surface.component_id(),
                                mesh.polygon_vertex( { p, v } ) } ) );
                    }
                    std::sort( key.begin(), key.end() );
                    const auto found = uses.find( key );
                    // A surface polygon counts only when exactly two polyhedra use it as a facet.
                    // A face on the outer boundary has one, so only faces between blocks count.
                    shared += found != uses.end() && found->second == 2 ? 1 : 0;
                }
            }
            return shared;
        }
    } // namespace

    // A box of 1 x 0.75 x 0.5 at size 0.25: the 4 x 3 x 2 grid.
    TEST( HexMeshing, box_candidates_are_the_regular_grid )
    {
        // A 1 x 0.75 x 0.5 box at size 0.25 gives 4 x 3 x 2 = 24 hexahedra.
        const auto result = mesh(
            "box.msh", 0.25, internal::HexMeshingDepth::filtered_candidates );
        const auto& report = result.report;
        EXPECT_EQ( report.singular_facets, 0 );
        EXPECT_EQ( report.hexahedra, 24 );
        // The kept hexahedra must fill the box to within 1 percent.
        EXPECT_GE( report.covered_volume_share(), 0.99 );
        EXPECT_LE( report.covered_volume_share(), 1.01 );
        EXPECT_GE( report.min_scaled_jacobian, 0.9 );
        // Extraction yields more candidates than hexahedra, and every extra one must be a
        // duplicate removed by the first filter. For example, 30 candidates would need 6
        // duplicates.
        EXPECT_GT( report.extraction.candidate_hexes, 24 );
        EXPECT_EQ( report.extraction.first_filter.duplicates,
            report.extraction.candidate_hexes - 24 );
    }

    TEST( HexMeshing, box_becomes_a_consistent_hexahedral_model )
    {
        const auto result = mesh(
            "box.msh", 0.25, internal::HexMeshingDepth::hexahedral_model );
        const auto& report = result.report;
        ASSERT_TRUE( result.hexahedral_model );
        const auto& model = *result.hexahedral_model;
        EXPECT_EQ( report.hexahedra, 24 );
        EXPECT_GE( report.min_scaled_jacobian, 0.9 );
        // A box's structure: 8 corners, 12 lines and 6 surfaces.
        EXPECT_EQ( model.nb_corners(), 8 );
        EXPECT_EQ( model.nb_lines(), 12 );
        EXPECT_EQ( model.nb_surfaces(), 6 );
        for ( const auto& corner : model.corners() )
        {
            // Each model corner holds exactly one mesh vertex.
            EXPECT_EQ( corner.mesh().nb_vertices(), 1 );
        }
        index_t nb_quads { 0 };
        for ( const auto& surface : model.surfaces() )
        {
            nb_quads += surface.mesh().nb_polygons();
        }
        // 2 (4 x 3 + 4 x 2 + 3 x 2) facets on the boundary.
        EXPECT_EQ( nb_quads, 52 );
        EXPECT_THAT( check_brep_consistency( model ), testing::IsEmpty() );
    }

    TEST( HexMeshing, blocks_sharing_a_face_stay_conformal )
    {
        const auto result = mesh( "two_blocks.msh", 0.25,
            internal::HexMeshingDepth::hexahedral_model );
        const auto& model = *result.hexahedral_model;
        // The input's two blocks must both remain.
        ASSERT_EQ( model.nb_blocks(), 2 );
        EXPECT_GE( result.report.covered_volume_share(), 0.99 );
        // The 4 x 4 quadrilaterals of the shared face x = 1.
        EXPECT_EQ( count_quads_used_by_two_blocks( model ), 16 );
        // Consistency of the model's relationships is checked on top of conformity.
        EXPECT_THAT( check_brep_consistency( model ), testing::IsEmpty() );
    }

    // Curved surfaces bend the hexahedra along them; a floor on the scaled
    // Jacobian leaves those below it out of the model.
    TEST( HexMeshing, hexahedra_below_the_quality_floor_are_left_out )
    {
        // This floor is set above the cylinder's unfiltered minimum scaled Jacobian, as the next
        // assertion requires.
        constexpr double FLOOR { 0.97 };
        const auto all = mesh(
            "cylinder.msh", 0.1, internal::HexMeshingDepth::hexahedral_model );
        // Without a floor some hexahedron must fall below it, or there would be nothing to leave
        // out.
        ASSERT_LT( all.report.min_scaled_jacobian, FLOOR );
        // The model is meshed again, this time with FLOOR passed to mesh_with_hexahedra.
        NumericsFrameFieldLibrary::initialize();
        auto input = load_model( "cylinder.msh" );
        const auto kept
            = internal::mesh_with_hexahedra( input, ConstantMetric< 3 > { 0.1 },
                internal::HexMeshingDepth::hexahedral_model, FLOOR );
        const auto& report = kept.report;
        EXPECT_GT( report.extraction.low_quality_hexes, 0 );
        EXPECT_GT( report.hexahedra, 0 );
        // The floor only removes hexahedra; every other hexahedron is kept, so the counts differ
        // by exactly the low-quality ones.
        EXPECT_EQ( report.hexahedra,
            all.report.hexahedra - report.extraction.low_quality_hexes );
        EXPECT_GE( report.min_scaled_jacobian, FLOOR );
    }

    TEST( HexMeshing, a_well_gets_a_column_along_its_whole_length )
    {
        NumericsFrameFieldLibrary::initialize();
        auto input = load_model( "box_well.msh" );
        const auto result = internal::mesh_with_hexahedra( input,
            ConstantMetric< 3 > { 0.25 },
            internal::HexMeshingDepth::hexahedral_model );
        // One hexahedron per edge of the well, from z = 0.2 to z = 0.8.
        const auto& well = *input.internal_lines( input.blocks()[0] ).begin();
        // The well's line contributes one hexahedron per mesh edge.
        EXPECT_EQ(
            result.report.extraction.well_hexes, well.mesh().nb_edges() );
        const auto& block = result.hexahedral_model->blocks()[0].mesh();
        // The column's end corners: x and y at 0.5 plus or minus 0.125, z at both ends of the
        // well.
        for ( const double z : { 0.2, 0.8 } )
        {
            for ( const double x : { 0.375, 0.625 } )
            {
                for ( const double y : { 0.375, 0.625 } )
                {
                    const Point< 3 > corner { { x, y, z } };
                    bool found { false };
                    for ( index_t v = 0; v < block.nb_vertices(); ++v )
                    {
                        // A linear search over the block's vertices, matching within 1e-9.
                        found = found
                            || point_point_distance( block.point( v ), corner )
                                < 1e-9;
                    }
                    // A missing corner is reported with its coordinates.
                    EXPECT_TRUE( found ) << x << " " << y << " " << z;
                }
            }
        }
    }
} // namespace quarn
