/*
 * Tests the MSH reader and writer of BRep models. Gmsh-made files from the test data directory are
 * loaded and checked against recorded counts of components, unique vertices, elements and
 * relations, then checked for conformity and written back and reread. The helpers turn mesh
 * elements into sorted pairs and triples of unique vertices, so elements of different components
 * can be matched whatever their vertex order or local indices. Other tests build models in memory
 * or from small text fixtures, save them into a scratch directory and compare the reloaded model
 * by snapshot. The refusal tests check the exception text and that no file is left at the target
 * path.
 */
#include <corvane/model/io/load_brep_msh.hpp>
#include <corvane/model/io/save_brep_msh.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/mesh/point_set_builder.hpp>
#include <corvane/mesh/polygonal_surface.hpp>
#include <corvane/mesh/polygonal_surface_builder.hpp>
#include <corvane/model/brep_builder.hpp>
#include <corvane/model/brep_consistency.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <corvane/model/vertex_identifier_builder.hpp>

#include "exception_message.hpp"
#include "model_snapshot.hpp"
#include "small_msh_files.hpp"
#include "solid_fixtures.hpp"

namespace quarn
{
    namespace
    {
        // The compile-time QUARN_TEST_DATA_DIR is joined with the "msh" folder, so "box.msh"
        // becomes "<data dir>/msh/box.msh".
        std::string data_file( std::string_view name )
        {
            return std::string { QUARN_TEST_DATA_DIR } + "/msh/"
                + std::string { name };
        }

        using Triple = std::array< index_t, 3 >;
        using Pair = std::array< index_t, 2 >;

        // The array is taken by value and sorted as a copy, so that an edge seen as 5-2 in one
        // element and 2-5 in another gives the same key {2, 5}.
        template < typename Array >
        Array sorted( Array values )
        {
            std::sort( values.begin(), values.end() );
            return values;
        }

        // Maps a vertex of one component's mesh to the model-wide unique vertex, which lets meshes
        // of different components be compared.
        template < typename Mesh >
        index_t unique_of( const BRep& brep,
            const ModelComponent< Mesh >& component, index_t vertex )
        {
            return brep.unique_vertex( { component.component_id(), vertex } );
        }

        // The edges of a surface's polygons, as sorted unique vertex pairs.
        absl::flat_hash_set< Pair > surface_edges(
            const BRep& brep, const Surface3D& surface )
        {
            // The set keeps a side shared by two polygons only once, although the loop inserts it
            // once per polygon.
            absl::flat_hash_set< Pair > edges;
            const auto& mesh = surface.mesh();
            for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
            {
                const auto size = mesh.nb_polygon_vertices( p );
                for ( local_index_t e = 0; e < size; ++e )
                {
                    const auto vertices
                        = mesh.polygon_edge_vertices( { p, e } );
                    edges.insert(
                        sorted( Pair { unique_of( brep, surface, vertices[0] ),
                            unique_of( brep, surface, vertices[1] ) } ) );
                }
            }
            return edges;
        }

        std::vector< Pair > line_segments(
            const BRep& brep, const Line3D& line )
        {
            // A vector rather than a set: every edge of the line is kept, in edge order,
            // duplicates included.
            std::vector< Pair > segments;
            for ( index_t e = 0; e < line.mesh().nb_edges(); ++e )
            {
                const auto& vertices = line.mesh().edge_vertices( e );
                segments.push_back(
                    sorted( Pair { unique_of( brep, line, vertices[0] ),
                        unique_of( brep, line, vertices[1] ) } ) );
            }
            return segments;
        }

        // What a conforming model guarantees, whatever file it came from:
        // linked and coincident unique vertices, positive tetrahedra,
        // surfaces matching the block facets they bound or cross, lines
        // matching the edges of the surfaces and blocks holding them,
        // surface borders lying on the surface's boundary lines.
        void expect_conforming( const BRep& brep )
        {
            // The consistency check returns a list of problems, and an empty list means none was
            // found.
            EXPECT_THAT( check_brep_consistency( brep ), testing::IsEmpty() );
            const auto snapshot = test::snapshot( brep );
            // Every unique vertex must be used by at least one component vertex.
            for ( index_t u = 0; u < brep.nb_unique_vertices(); ++u )
            {
                EXPECT_FALSE( brep.component_mesh_vertices( u ).empty() );
            }
            // ASSERT_NE returns from this function at the first element vertex with no unique
            // vertex, so the later checks never index unique_points with NO_ID.
            for ( const auto& kind : snapshot.elements )
            {
                for ( const auto& component : kind )
                {
                    for ( const auto& element : component )
                    {
                        for ( const auto u : element )
                        {
                            ASSERT_NE( u, NO_ID );
                        }
                    }
                }
            }
            // The snapshot stores one point per unique vertex, so matching every component vertex
            // against it requires all vertices linked to one unique vertex to coincide exactly.
            const auto same_point = [&brep, &snapshot]( const auto& components )
            {
                for ( const auto& component : components )
                {
                    const auto& mesh = component.mesh();
                    for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
                    {
                        EXPECT_EQ( mesh.point( v ),
                            snapshot.unique_points[unique_of(
                                brep, component, v )] );
                    }
                }
            };
            same_point( brep.corners() );
            same_point( brep.lines() );
            same_point( brep.surfaces() );
            same_point( brep.blocks() );

            for ( const auto& block : brep.blocks() )
            {
                const auto& mesh = block.mesh();
                // Facet -> whether it is on the block's border.
                absl::flat_hash_map< Triple, bool > facets;
                // Counts border facet occurrences; a border facet belongs to one polyhedron only,
                // so this equals the number of distinct border facets.
                index_t nb_border_facets { 0 };
                for ( index_t t = 0; t < mesh.nb_polyhedra(); ++t )
                {
                    EXPECT_GT( mesh.polyhedron_volume( t ), 0 ) << t;
                    // Four facets per polyhedron, as in tetrahedra.
                    for ( local_index_t f = 0; f < 4; ++f )
                    {
                        const auto vertices
                            = mesh.polyhedron_facet_vertices( { t, f } );
                        const bool border
                            = mesh.is_polyhedron_facet_on_border( { t, f } );
                        // A facet shared by two tetrahedra maps to one key, and either write
                        // stores the same flag, since a shared facet is not on the border.
                        facets[sorted(
                            Triple { unique_of( brep, block, vertices[0] ),
                                unique_of( brep, block, vertices[1] ),
                                unique_of( brep, block, vertices[2] ) } )]
                            = border;
                        nb_border_facets += border ? 1 : 0;
                    }
                }
                // Each polygon is read as a triangle, looked up among the block facets by its
                // sorted unique vertices, and must have the expected border flag: true for
                // boundary surfaces, false for internal ones.
                const auto expect_facets
                    = [&]( const Surface3D& surface, bool border )
                {
                    const auto& surface_mesh = surface.mesh();
                    for ( index_t p = 0; p < surface_mesh.nb_polygons(); ++p )
                    {
                        const auto polygon = surface_mesh.polygon_vertices( p );
                        const auto found = facets.find( sorted(
                            Triple { unique_of( brep, surface, polygon[0] ),
                                unique_of( brep, surface, polygon[1] ),
                                unique_of( brep, surface, polygon[2] ) } ) );
                        // A failed ASSERT inside the lambda leaves only the lambda; the remaining
                        // checks still run.
                        ASSERT_NE( found, facets.end() );
                        EXPECT_EQ( found->second, border );
                    }
                };
                index_t nb_boundary_triangles { 0 };
                for ( const auto& surface : brep.boundaries( block ) )
                {
                    expect_facets( surface, true );
                    nb_boundary_triangles += surface.mesh().nb_polygons();
                }
                // Every boundary triangle was found on the border, so equal counts mean the
                // boundary surfaces cover all border facets, with none left over.
                EXPECT_EQ( nb_border_facets, nb_boundary_triangles );
                for ( const auto& surface : brep.internal_surfaces( block ) )
                {
                    expect_facets( surface, false );
                }
                // All tetrahedron edges as unique vertex pairs; the segments of internal lines
                // must be among them.
                absl::flat_hash_set< Pair > edges;
                for ( index_t t = 0; t < mesh.nb_polyhedra(); ++t )
                {
                    for ( const auto& edge :
                        mesh.polyhedron_edges_vertices( t ) )
                    {
                        edges.insert(
                            sorted( Pair { unique_of( brep, block, edge[0] ),
                                unique_of( brep, block, edge[1] ) } ) );
                    }
                }
                for ( const auto& line : brep.internal_lines( block ) )
                {
                    for ( const auto& segment : line_segments( brep, line ) )
                    {
                        EXPECT_TRUE( edges.contains( segment ) );
                    }
                }
            }

            for ( const auto& surface : brep.surfaces() )
            {
                const auto edges = surface_edges( brep, surface );
                absl::flat_hash_set< Pair > boundary_segments;
                // The segments of boundary lines are collected for the border edge check below;
                // those of internal lines are not, as an internal line does not bound the surface.
                for ( const auto& line : brep.boundaries( surface ) )
                {
                    for ( const auto& segment : line_segments( brep, line ) )
                    {
                        EXPECT_TRUE( edges.contains( segment ) );
                        boundary_segments.insert( segment );
                    }
                }
                for ( const auto& line : brep.internal_lines( surface ) )
                {
                    for ( const auto& segment : line_segments( brep, line ) )
                    {
                        EXPECT_TRUE( edges.contains( segment ) );
                    }
                }
                const auto& mesh = surface.mesh();
                for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
                {
                    for ( local_index_t e = 0;
                          e < mesh.nb_polygon_vertices( p ); ++e )
                    {
                        // Only border edges of the surface mesh must lie on a boundary line;
                        // interior edges may lie anywhere.
                        if ( !mesh.is_edge_on_border( { p, e } ) )
                        {
                            continue;
                        }
                        const auto vertices
                            = mesh.polygon_edge_vertices( { p, e } );
                        EXPECT_TRUE( boundary_segments.contains( sorted(
                            Pair { unique_of( brep, surface, vertices[0] ),
                                unique_of( brep, surface, vertices[1] ) } ) ) );
                    }
                }
            }

            // Each corner bounding a line holds exactly one vertex, and that vertex must be an end
            // of at least one segment of the line.
            for ( const auto& line : brep.lines() )
            {
                const auto segments = line_segments( brep, line );
                for ( const auto& corner : brep.boundaries( line ) )
                {
                    ASSERT_EQ( corner.mesh().nb_vertices(), 1 );
                    const auto u = unique_of( brep, corner, 0 );
                    EXPECT_TRUE( std::any_of( segments.begin(), segments.end(),
                        [u]( const Pair& segment )
                        { return segment[0] == u || segment[1] == u; } ) );
                }
            }
        }

        // Sums the element counts of all components of one kind (0 corners to 3 blocks), building
        // a full snapshot on each call.
        index_t nb_elements( const BRep& brep, index_t kind )
        {
            index_t count { 0 };
            const auto snapshot = test::snapshot( brep );
            for ( const auto& component : snapshot.elements[kind] )
            {
                count += static_cast< index_t >( component.size() );
            }
            return count;
        }

        // Counts of the gmsh-made models, checked independently with
        // gmsh's own reader when the files were generated.
        struct GmshModel
        {
            // File name within the data directory's "msh" folder.
            const char* file;
            // Counts of corners, lines, surfaces and blocks.
            std::array< index_t, 4 > components;
            index_t unique_vertices;
            // Corner vertices, segments, triangles, tetrahedra.
            std::array< index_t, 4 > elements;
            // Corner-line, line-surface, surface-block.
            std::array< index_t, 3 > boundaries;
            // Corner-surface, corner-block, line-surface, line-block,
            // surface-block.
            std::array< index_t, 5 > internals;
        };

        // Lets googletest show a parameter by its file name in failure messages.
        void PrintTo( const GmshModel& model, std::ostream* out )
        {
            *out << model.file;
        }

        class GmshModels : public testing::TestWithParam< GmshModel >
        {
        };
    } // namespace

    TEST_P( GmshModels, components_relations_and_elements_are_all_read )
    {
        const auto& expected = GetParam();
        const auto brep = load_brep_msh( data_file( expected.file ) );
        const auto snapshot = test::snapshot( brep );
        // The four component counts are compared as one array.
        EXPECT_EQ( snapshot.nb_components, expected.components );
        EXPECT_EQ( brep.nb_unique_vertices(), expected.unique_vertices );
        for ( index_t kind = 0; kind < 4; ++kind )
        {
            EXPECT_EQ( nb_elements( brep, kind ), expected.elements[kind] )
                << "kind " << kind;
        }
        // Relation counts after the snapshot has listed each relation; the cylinder comment below
        // says how repeated bounds are counted.
        for ( index_t r = 0; r < 3; ++r )
        {
            EXPECT_EQ( snapshot.boundaries[r].size(), expected.boundaries[r] )
                << "boundary relation " << r;
        }
        for ( index_t r = 0; r < 5; ++r )
        {
            EXPECT_EQ( snapshot.internals[r].size(), expected.internals[r] )
                << "internal relation " << r;
        }
    }

    TEST_P( GmshModels, model_is_conforming )
    {
        expect_conforming( load_brep_msh( data_file( GetParam().file ) ) );
    }

    // The loaded model is saved into a scratch directory and reread; the two must give equal
    // snapshots with no point tolerance.
    TEST_P( GmshModels, write_then_read_gives_the_same_model )
    {
        const test::ScratchDirectory directory;
        const auto brep = load_brep_msh( data_file( GetParam().file ) );
        const auto path = directory.file( "model.msh" );
        save_brep_msh( brep, path );
        test::expect_same_model( brep, load_brep_msh( path ) );
    }

    // Worked counts for the box: 12 lines with 2 ends give 24 corner-line bounds, and 6 faces with
    // 4 sides give 24 line-surface bounds. For two_blocks, two boxes sharing a face give 8 + 8 - 4
    // = 12 corners, 12 + 12 - 4 = 20 lines and 6 + 6 - 1 = 11 surfaces, but 12 surface-block
    // bounds because the shared face bounds both blocks. For box_embedded, the internals are 1
    // point in a face, 6 corners in the block (2 curve ends and 4 square corners), 5 lines in the
    // block and 1 surface.
    INSTANTIATE_TEST_SUITE_P( Files, GmshModels,
        testing::Values(
            GmshModel { "box.msh", { 8, 12, 6, 1 }, 339, { 8, 72, 540, 1125 },
                { 24, 24, 6 }, { 0, 0, 0, 0, 0 } },
            GmshModel { "box_binary.msh", { 8, 12, 6, 1 }, 339,
                { 8, 72, 540, 1125 }, { 24, 24, 6 }, { 0, 0, 0, 0, 0 } },
            // The seam bounds the lateral surface twice and the circles are
            // closed on one corner each: repeated bounds count once.
            GmshModel { "cylinder.msh", { 2, 3, 3, 1 }, 363,
                { 2, 49, 548, 1260 }, { 4, 5, 3 }, { 0, 0, 0, 0, 0 } },
            GmshModel { "two_blocks.msh", { 12, 20, 11, 2 }, 419,
                { 12, 100, 730, 1391 }, { 40, 44, 12 }, { 0, 0, 0, 0, 0 } },
            // Inside the block: a curve and its two end points, a square
            // with its four sides and corners. In the bottom face: a point.
            GmshModel { "box_embedded.msh", { 15, 17, 7, 1 }, 354,
                { 15, 86, 550, 1234 }, { 34, 28, 6 }, { 1, 6, 0, 5, 1 } } ),
        []( const testing::TestParamInfo< GmshModel >& info )
        {
            // Test names are the file stems, e.g. "box_binary.msh" gives "box_binary"; these must
            // stay distinct and free of characters googletest rejects in names.
            std::string name { info.param.file };
            return name.substr( 0, name.find( '.' ) );
        } );

    // The tolerance is applied per axis as an absolute difference.
    TEST( BRepMsh, ascii_and_binary_files_give_the_same_model )
    {
        // ASCII files hold 16 significant digits, binary ones the doubles.
        test::expect_same_model( load_brep_msh( data_file( "box.msh" ) ),
            load_brep_msh( data_file( "box_binary.msh" ) ), 1e-15 );
    }

    TEST( BRepMsh, single_entity_physical_groups_name_components )
    {
        const auto brep = load_brep_msh( data_file( "box.msh" ) );
        // Components without a name hold an empty string.
        const auto names = test::snapshot( brep ).names;
        // Curve 1 is "vertical", surface 5 "bottom", the volume "domain";
        // the "sides" group holds four surfaces and names none.
        std::vector< std::string > lines( 12 );
        // Positions follow the component lists, so curve 1 is at index 0 and surface 5 at index 4.
        lines[0] = "vertical";
        std::vector< std::string > surfaces( 6 );
        surfaces[4] = "bottom";
        EXPECT_EQ( names[0], std::vector< std::string >( 8 ) );
        EXPECT_EQ( names[1], lines );
        EXPECT_EQ( names[2], surfaces );
        EXPECT_EQ( names[3], std::vector< std::string > { "domain" } );
    }

    TEST( BRepMsh, embedded_entities_become_internal_components )
    {
        const auto brep = load_brep_msh( data_file( "box_embedded.msh" ) );
        const auto& block = brep.blocks()[0];
        ASSERT_EQ( brep.internal_surfaces( block ).size(), 1 );
        const auto& square = brep.internal_surfaces( block )[0];
        // No incidences means the square bounds no block; it is only embedded in one.
        EXPECT_TRUE( brep.incidences( square ).empty() );
        EXPECT_EQ( brep.embedding_blocks( square ).size(), 1 );
        ASSERT_EQ( brep.boundaries( square ).size(), 4 );
        // Ids of the block's internal lines, so the square's four sides can be looked up among
        // them.
        absl::flat_hash_set< uuid > internal_lines;
        for ( const auto& line : brep.internal_lines( block ) )
        {
            internal_lines.insert( line.id() );
        }
        for ( const auto& side : brep.boundaries( square ) )
        {
            EXPECT_TRUE( internal_lines.contains( side.id() ) );
        }
        // The fifth internal line is the free curve; both its ends are
        // inside the block.
        const Line3D* curve { nullptr };
        // The square's sides bound the square, so the curve is the internal line with no
        // incidences.
        for ( const auto& line : brep.internal_lines( block ) )
        {
            if ( brep.incidences( line ).empty() )
            {
                curve = &line;
            }
        }
        ASSERT_NE( curve, nullptr );
        ASSERT_EQ( brep.boundaries( *curve ).size(), 2 );
        for ( const auto& end : brep.boundaries( *curve ) )
        {
            ASSERT_EQ( brep.embedding_blocks( end ).size(), 1 );
            EXPECT_EQ( brep.embedding_blocks( end )[0].id(), block.id() );
        }
        // The point in the bottom face belongs to that face only.
        index_t nb_surfaces_with_point { 0 };
        for ( const auto& surface : brep.surfaces() )
        {
            for ( const auto& corner : brep.internal_corners( surface ) )
            {
                ++nb_surfaces_with_point;
                EXPECT_TRUE( brep.incidences( corner ).empty() );
                EXPECT_TRUE( brep.embedding_blocks( corner ).empty() );
                EXPECT_EQ( corner.mesh().point( 0 ),
                    ( Point< 3 > { { 0.7, 0.3, 0 } } ) );
                // The face holding the point bounds the one block.
                EXPECT_EQ( brep.incidences( surface ).size(), 1 );
            }
        }
        EXPECT_EQ( nb_surfaces_with_point, 1 );
    }

    TEST( BRepMsh, shared_face_links_both_blocks )
    {
        const auto brep = load_brep_msh( data_file( "two_blocks.msh" ) );
        index_t nb_shared { 0 };
        for ( const auto& surface : brep.surfaces() )
        {
            // Only the face between the two boxes bounds two blocks; every other surface bounds
            // exactly one.
            if ( brep.incidences( surface ).size() != 2 )
            {
                EXPECT_EQ( brep.incidences( surface ).size(), 1 );
                continue;
            }
            ++nb_shared;
            for ( index_t v = 0; v < surface.mesh().nb_vertices(); ++v )
            {
                // The shared face lies in the plane x = 1.
                EXPECT_NEAR( surface.mesh().point( v ).value( 0 ), 1, 1e-12 );
                const auto u = unique_of( brep, surface, v );
                // Each vertex of the shared face has one block vertex in each block behind its
                // unique vertex.
                EXPECT_EQ( brep.component_mesh_vertices(
                                   u, Block3D::component_type_static() )
                               .size(),
                    2 );
            }
        }
        EXPECT_EQ( nb_shared, 1 );
    }

    TEST( BRepMsh, small_file_is_read_with_names_orientation_and_adjacency )
    {
        const test::ScratchDirectory directory;
        const auto brep = load_brep_msh(
            directory.write( "two.msh", test::TWO_TETRAHEDRA_MSH ) );
        ASSERT_EQ( brep.nb_blocks(), 1 );
        ASSERT_EQ( brep.nb_surfaces(), 1 );
        const auto& block = brep.blocks()[0];
        EXPECT_EQ( block.name(), "rock" );
        // The single surface lies inside the block and does not bound it.
        EXPECT_TRUE( brep.boundaries( block ).empty() );
        EXPECT_EQ( brep.internal_surfaces( block ).size(), 1 );
        const auto& mesh = block.mesh();
        ASSERT_EQ( mesh.nb_polyhedra(), 2 );
        for ( index_t t = 0; t < 2; ++t )
        {
            // Both tetrahedra have the unit-tetrahedron volume 1/6, so they are positively
            // oriented.
            EXPECT_NEAR( mesh.polyhedron_volume( t ), 1. / 6., 1e-12 );
        }
        index_t nb_adjacent { 0 };
        // Of the first tetrahedron's four facets only the shared one has a neighbour.
        for ( local_index_t f = 0; f < 4; ++f )
        {
            nb_adjacent += mesh.polyhedron_adjacent( { 0, f } ) ? 1 : 0;
        }
        EXPECT_EQ( nb_adjacent, 1 );
        // Two tetrahedra sharing a triangle: 4 + 4 - 3 = 5 unique vertices.
        EXPECT_EQ( brep.nb_unique_vertices(), 5 );

        // The same file with Windows line ends.
        std::string crlf;
        for ( const auto c : test::TWO_TETRAHEDRA_MSH )
        {
            // Each '\n' is replaced by "\r\n"; other characters are copied.
            crlf += c == '\n' ? std::string { "\r\n" } : std::string { c };
        }
        test::expect_same_model(
            brep, load_brep_msh( directory.write( "crlf.msh", crlf ) ) );
    }

    TEST( BRepMsh, quadrangles_make_a_polygonal_surface )
    {
        const test::ScratchDirectory directory;
        const auto brep = load_brep_msh(
            directory.write( "quads.msh", test::TWO_QUADRANGLES_MSH ) );
        ASSERT_EQ( brep.nb_surfaces(), 1 );
        // The file holds only quadrangles, so no corner, line or block is created.
        EXPECT_EQ( brep.nb_corners() + brep.nb_lines() + brep.nb_blocks(), 0 );
        const auto& mesh = brep.surfaces()[0].mesh();
        EXPECT_EQ(
            mesh.type_name(), PolygonalSurface< 3 >::type_name_static() );
        ASSERT_EQ( mesh.nb_polygons(), 2 );
        EXPECT_EQ( mesh.nb_polygon_vertices( 0 ), 4 );
        EXPECT_EQ( mesh.nb_polygon_vertices( 1 ), 4 );
        // Quadrangle 1 (1 2 3 4) meets quadrangle 2 on its edge 2 -> 3.
        EXPECT_EQ( mesh.polygon_adjacent( { 0, 1 } ), 1 );
        // Two quadrangles sharing an edge: 4 + 4 - 2 = 6 unique vertices.
        EXPECT_EQ( brep.nb_unique_vertices(), 6 );

        const auto path = directory.file( "again.msh" );
        save_brep_msh( brep, path );
        test::expect_same_model( brep, load_brep_msh( path ) );
    }

    // The same scratch path is overwritten for each fixture; SCOPED_TRACE adds the fixture name to
    // any failure.
    TEST( BRepMsh, fixtures_survive_a_round_trip )
    {
        const test::ScratchDirectory directory;
        std::vector< std::pair< std::string, BRep > > models;
        models.emplace_back( "box", build_box_brep( 3 ) );
        models.emplace_back( "two boxes", build_two_boxes_brep( 2 ) );
        models.emplace_back(
            "internal line", build_box_with_internal_line_brep( 4 ) );
        for ( const auto& [name, brep] : models )
        {
            SCOPED_TRACE( name );
            const auto path = directory.file( "fixture.msh" );
            save_brep_msh( brep, path );
            const auto loaded = load_brep_msh( path );
            test::expect_same_model( brep, loaded );
            expect_conforming( loaded );
        }
    }

    TEST( BRepMsh, blocks_of_every_kind_survive_a_round_trip )
    {
        // Hexahedron, pyramid, prism and tetrahedron in one block, as
        // hex-dominant models hold them.
        BRep brep;
        {
            BRepBuilder builder { brep };
            const auto block = builder.add_block();
            auto mesh = test::one_polyhedron_of_each_kind();
            // Read before the mesh is moved into the builder on the next lines.
            const auto nb_vertices = mesh->nb_vertices();
            // Adjacencies are computed while this code still owns the mesh, before it is handed to
            // the block.
            HybridSolidBuilder< 3 > { *mesh }.compute_polyhedron_adjacencies();
            builder.update_block_mesh( block, std::move( mesh ) );
            VertexIdentifierBuilder identifier { brep };
            // Each block vertex v gets unique vertex v, one for one.
            identifier.create_unique_vertices( nb_vertices );
            for ( index_t v = 0; v < nb_vertices; ++v )
            {
                identifier.set_unique_vertex(
                    { brep.blocks()[0].component_id(), v }, v );
            }
        }
        const test::ScratchDirectory directory;
        const auto path = directory.file( "hybrid.msh" );
        save_brep_msh( brep, path );
        const auto loaded = load_brep_msh( path );
        const auto& mesh = loaded.blocks()[0].mesh();
        ASSERT_EQ( mesh.nb_polyhedra(), 4 );
        // Files list each kind apart, in the order of their type numbers.
        const std::array< PolyhedronType, 4 > order { PolyhedronType::tetrahedron,
            PolyhedronType::hexahedron, PolyhedronType::prism,
            PolyhedronType::pyramid };
        const auto& original = brep.blocks()[0].mesh();
        for ( index_t p = 0; p < 4; ++p )
        {
            EXPECT_EQ( mesh.polyhedron_type( p ), order[p] );
            // One polyhedron of each kind, so a kind's index in the loaded mesh is its position in
            // the order; e.g. a hexahedron at p in the original is found at index 1 of the loaded
            // mesh.
            const auto source = static_cast< index_t >( std::find_if(
                                    order.begin(), order.end(),
                                    [&]( PolyhedronType type ) {
                                        return type
                                            == original.polyhedron_type( p );
                                    } )
                - order.begin() );
            EXPECT_NEAR( mesh.polyhedron_volume( source ),
                original.polyhedron_volume( p ), 1e-12 );
        }
        EXPECT_EQ( loaded.nb_unique_vertices(), brep.nb_unique_vertices() );
    }

    TEST( BRepMsh, nodes_are_listed_under_the_lowest_dimension_component )
    {
        const test::ScratchDirectory directory;
        const auto path = directory.file( "box.msh" );
        save_brep_msh( build_box_brep( 2 ), path );
        std::istringstream text { test::read_file( path ) };
        std::string line;
        // Skips lines up to the "$Nodes" header; the numbers follow it.
        while ( std::getline( text, line ) && line != "$Nodes" )
        {
        }
        std::size_t nb_blocks, nb_nodes, min_tag, max_tag;
        // Section header: number of entity blocks, number of nodes, lowest and highest node tag.
        text >> nb_blocks >> nb_nodes >> min_tag >> max_tag;
        EXPECT_EQ( nb_nodes, 27 );
        EXPECT_EQ( min_tag, 1 );
        EXPECT_EQ( max_tag, 27 );
        // The 3 x 3 x 3 lattice: each of the 8 corners, 12 lines, 6 faces
        // and the block holds exactly one point no lower component holds.
        std::array< index_t, 4 > blocks_per_dimension {};
        // Each entity block header gives dimension, entity tag, parametric flag and node count.
        for ( std::size_t b = 0; b < nb_blocks; ++b )
        {
            int dimension, tag, parametric;
            std::size_t nb;
            text >> dimension >> tag >> parametric >> nb;
            ASSERT_TRUE( text );
            EXPECT_EQ( nb, 1 ) << dimension << " " << tag;
            // Indexed by dimension, which runs from 0 to 3.
            ++blocks_per_dimension[dimension];
            double ignored;
            // With one node per block this reads its tag and its three coordinates, bringing the
            // stream to the next block header.
            text >> ignored >> ignored >> ignored >> ignored;
        }
        EXPECT_EQ( blocks_per_dimension,
            ( std::array< index_t, 4 > { 8, 12, 6, 1 } ) );
    }

    TEST( BRepMsh, vertices_without_unique_vertex_get_nodes_of_their_own )
    {
        BRep brep;
        BRepBuilder builder { brep };
        const auto corner = builder.add_corner();
        // The corner vertex is given no unique vertex; the writer still gives it a node, and the
        // reader makes one unique vertex from it.
        builder.corner_mesh_builder( corner )->create_point(
            Point< 3 > { { 1.5, -2, 1e-300 } } );
        const test::ScratchDirectory directory;
        const auto path = directory.file( "corner.msh" );
        save_brep_msh( brep, path );
        const auto loaded = load_brep_msh( path );
        ASSERT_EQ( loaded.nb_corners(), 1 );
        ASSERT_EQ( loaded.nb_unique_vertices(), 1 );
        // The 1e-300 coordinate checks that even tiny values come back exactly.
        EXPECT_EQ( loaded.corners()[0].mesh().point( 0 ),
            ( Point< 3 > { { 1.5, -2, 1e-300 } } ) );
    }

    TEST( BRepMsh, models_the_format_cannot_hold_are_refused )
    {
        const test::ScratchDirectory directory;
        const auto path = directory.file( "refused.msh" );

        BRep pentagon;
        {
            BRepBuilder builder { pentagon };
            const auto surface = builder.add_surface();
            auto mesh = PolygonalSurface< 3 >::create();
            PolygonalSurfaceBuilder< 3 > mesh_builder { *mesh };
            // Five points on the unit circle at angles 0 to 4 radians.
            for ( index_t v = 0; v < 5; ++v )
            {
                mesh_builder.create_point(
                    Point< 3 > { { std::cos( v ), std::sin( v ), 0 } } );
            }
            mesh_builder.create_polygon(
                std::array< index_t, 5 > { 0, 1, 2, 3, 4 } );
            builder.update_surface_mesh( surface, std::move( mesh ) );
        }
        EXPECT_THAT(
            test::exception_message( [&] { save_brep_msh( pentagon, path ); } ),
            testing::HasSubstr( "has a polygon of 5 vertices" ) );

        auto quoted = build_box_brep( 1 );
        BRepBuilder { quoted }.set_name(
            quoted.blocks()[0].id(), "say \"rock\"" );
        EXPECT_THAT(
            test::exception_message( [&] { save_brep_msh( quoted, path ); } ),
            testing::HasSubstr( "holds a double quote" ) );
        // Neither refusal leaves a file at the target path.
        EXPECT_FALSE( std::filesystem::exists( path ) );
    }

    TEST( BRepMsh, failed_write_leaves_no_file )
    {
        const test::ScratchDirectory directory;
        // The folder does not exist, so opening the output file fails.
        const auto path = directory.file( "missing_folder/box.msh" );
        EXPECT_THAT( test::exception_message(
                         [&] { save_brep_msh( build_box_brep( 1 ), path ); } ),
            testing::HasSubstr( "[save_brep_msh] Cannot open" ) );
        EXPECT_FALSE( std::filesystem::exists( path ) );
        EXPECT_FALSE( quarn::test::has_partial_file( path ) );
    }
} // namespace quarn
