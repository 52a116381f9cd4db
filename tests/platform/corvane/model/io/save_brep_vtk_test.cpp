/*
 * Checks save_brep_vtk, which writes a BRep as four VTK files (corners, lines and surfaces as
 * .vtp, blocks as .vtu) from a path prefix and returns their paths in that order. Each test saves
 * into the fixture's own directory and reads the files back with test::read_vtk. It compares piece
 * counts and named arrays with values that expected_arrays recomputes from the model. All
 * components of one kind share one file: their points are concatenated in component order, so cell
 * connectivity is shifted by the vertex counts of earlier components.
 */
#include <corvane/model/io/save_brep_vtk.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/model/brep_builder.hpp>
#include <corvane/model/brep_primitives.hpp>

#include "exception_message.hpp"
#include "scratch_directory.hpp"
#include "vtk_file_reader.hpp"

namespace quarn
{
    namespace
    {
        // Each test saves under directory_, which lives as long as the fixture, so tests can reuse
        // prefixes such as "box".
        class SaveBRepVtk : public testing::Test
        {
        protected:
            // Joins a bare file name to the fixture's directory; the expected paths in the
            // assertions are built the same way.
            [[nodiscard]] std::string path( std::string_view name ) const
            {
                return directory_.file( name );
            }

        private:
            quarn::test::ScratchDirectory directory_;
        };

        // What the file should hold for one kind of component: its points
        // in component order, the unique vertex of each, and the component
        // index of each cell.
        struct Expected
        {
            // Flat x, y, z triples, three doubles per vertex.
            std::vector< double > points;
            std::vector< std::string > unique_vertices;
            std::vector< std::string > component_indices;
        };

        // Rebuilds the per-vertex and per-cell arrays by walking components in the model's
        // iteration order. Each vertex adds its three coordinates and its unique vertex for
        // (component id, local index). Each cell, counted by the nb_cells callback because the
        // cell kind differs per file, adds the component's position. For example, a line with 2
        // edges at position 3 adds "3" twice.
        template < typename Components, typename NbCells >
        Expected expected_arrays( const BRep& brep,
            const Components& components, const NbCells& nb_cells )
        {
            Expected expected;
            index_t index { 0 };
            for ( const auto& component : components )
            {
                const auto& mesh = component.mesh();
                for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
                {
                    // Points are written as three coordinates even for corners, so exactly three
                    // values are pushed per vertex.
                    for ( local_index_t axis = 0; axis < 3; ++axis )
                    {
                        expected.points.push_back(
                            mesh.point( v ).value( axis ) );
                    }
                    expected.unique_vertices.push_back(
                        std::to_string( brep.unique_vertex(
                            { component.component_id(), v } ) ) );
                }
                // nb_cells is what makes one function serve all four kinds: corners count
                // vertices, lines edges, surfaces polygons, blocks polyhedra.
                for ( index_t c = 0; c < nb_cells( mesh ); ++c )
                {
                    expected.component_indices.push_back(
                        std::to_string( index ) );
                }
                // The index counts components in iteration order from 0, not their ids, and it
                // advances even for a component with no cells.
                ++index;
            }
            return expected;
        }

        // Points are parsed with std::stod and compared exactly, so the written coordinates must
        // read back as the same doubles. The two integer arrays are compared as text.
        void expect_arrays(
            const test::VtkFile& file, const Expected& expected )
        {
            std::vector< double > points;
            for ( const auto& value : file.arrays.at( "Points" ) )
            {
                points.push_back( std::stod( value ) );
            }
            EXPECT_EQ( points, expected.points );
            EXPECT_EQ(
                file.arrays.at( "unique_vertex" ), expected.unique_vertices );
            EXPECT_EQ( file.arrays.at( "component_index" ),
                expected.component_indices );
        }

        // Half-open range as strings: numbers( 1, 10 ) gives "1" to "9".
        std::vector< std::string > numbers( index_t begin, index_t end )
        {
            std::vector< std::string > result;
            for ( auto i = begin; i < end; ++i )
            {
                result.push_back( std::to_string( i ) );
            }
            return result;
        }
    } // namespace

    TEST_F( SaveBRepVtk, OneFilePerKindWithEveryComponent )
    {
        // n = 2: 9 corners, 13 lines of 2 or 3 vertices, 6 surfaces of
        // 9 vertices and 8 triangles, one block of 27 vertices and 48
        // tetrahedra.
        const auto brep = build_box_with_internal_line_brep( 2 );
        // The prefix "box" becomes four files, one per kind, each with the kind as a suffix.
        const auto files = save_brep_vtk( brep, path( "box" ) );
        ASSERT_THAT( files,
            testing::ElementsAre( path( "box_corners.vtp" ),
                path( "box_lines.vtp" ), path( "box_surfaces.vtp" ),
                path( "box_blocks.vtu" ) ) );
        for ( const auto& file : files )
        {
            // No partial output may remain beside any written file.
            EXPECT_FALSE( quarn::test::has_partial_file( file ) );
        }

        const auto corners = test::read_vtk( files[0] );
        ASSERT_TRUE( corners.well_formed );
        EXPECT_EQ( corners.tags.front(), "VTKFile" );
        EXPECT_EQ( corners.piece.at( "NumberOfPoints" ), "9" );
        EXPECT_EQ( corners.piece.at( "NumberOfVerts" ), "9" );
        EXPECT_EQ( corners.piece.at( "NumberOfLines" ), "0" );
        // One vertex cell per corner point, so connectivity is 0 to 8 and each offset is the
        // running end of a one-point cell, 1 to 9.
        EXPECT_EQ( corners.arrays.at( "connectivity" ), numbers( 0, 9 ) );
        EXPECT_EQ( corners.arrays.at( "offsets" ), numbers( 1, 10 ) );
        // For corners the cell count is the vertex count, matching the one-vertex cells checked
        // above.
        expect_arrays( corners,
            expected_arrays( brep, brep.corners(),
                []( const PointSet< 3 >& mesh )
                { return mesh.nb_vertices(); } ) );

        const auto lines = test::read_vtk( files[1] );
        ASSERT_TRUE( lines.well_formed );
        index_t nb_line_vertices { 0 };
        index_t nb_edges { 0 };
        for ( const auto& line : brep.lines() )
        {
            nb_line_vertices += line.mesh().nb_vertices();
            nb_edges += line.mesh().nb_edges();
        }
        // Twelve box edges of 2 segments each at n = 2, plus the single segment of the internal
        // line: 25 edges.
        EXPECT_EQ( nb_edges, 12 * 2 + 1 );
        EXPECT_EQ( lines.piece.at( "NumberOfPoints" ),
            std::to_string( nb_line_vertices ) );
        EXPECT_EQ(
            lines.piece.at( "NumberOfLines" ), std::to_string( nb_edges ) );
        EXPECT_EQ( lines.piece.at( "NumberOfPolys" ), "0" );
        // Two vertex indices per edge cell.
        EXPECT_EQ( lines.arrays.at( "connectivity" ).size(), 2 * nb_edges );
        // Each line's edges join its own vertices, numbered after those of
        // the lines before it.
        index_t first { 0 };
        index_t cell { 0 };
        for ( const auto& line : brep.lines() )
        {
            for ( index_t e = 0; e < line.mesh().nb_edges(); ++e, ++cell )
            {
                for ( local_index_t k = 0; k < 2; ++k )
                {
                    // Cell e of a line sits at 2 * cell in the shared array, and its vertices are
                    // shifted by first. For example, after a first line of 3 vertices, the second
                    // line's vertex 0 is written as 3.
                    EXPECT_EQ( lines.arrays.at( "connectivity" )[2 * cell + k],
                        std::to_string(
                            first + line.mesh().edge_vertices( e )[k] ) );
                }
            }
            first += line.mesh().nb_vertices();
        }
        expect_arrays( lines,
            expected_arrays( brep, brep.lines(),
                []( const EdgedCurve< 3 >& mesh )
                { return mesh.nb_edges(); } ) );

        const auto surfaces = test::read_vtk( files[2] );
        ASSERT_TRUE( surfaces.well_formed );
        // 6 surfaces of 9 vertices give 54 points, 6 of 8 triangles give 48 polygons, and the last
        // offset is 3 * 48 = 144.
        EXPECT_EQ( surfaces.piece.at( "NumberOfPoints" ), "54" );
        EXPECT_EQ( surfaces.piece.at( "NumberOfPolys" ), "48" );
        EXPECT_EQ( surfaces.arrays.at( "connectivity" ).size(), 3 * 48 );
        EXPECT_EQ( surfaces.arrays.at( "offsets" ).back(), "144" );
        expect_arrays( surfaces,
            expected_arrays( brep, brep.surfaces(),
                []( const SurfaceMesh< 3 >& mesh )
                { return mesh.nb_polygons(); } ) );

        const auto blocks = test::read_vtk( files[3] );
        ASSERT_TRUE( blocks.well_formed );
        EXPECT_EQ( blocks.tags.front(), "VTKFile" );
        EXPECT_EQ( blocks.piece.at( "NumberOfPoints" ), "27" );
        EXPECT_EQ( blocks.piece.at( "NumberOfCells" ), "48" );
        // 10 is the VTK cell type of a tetrahedron, so all 48 block cells are tetrahedra.
        EXPECT_EQ( blocks.arrays.at( "types" ),
            std::vector< std::string >( 48, "10" ) );
        EXPECT_EQ( blocks.arrays.at( "connectivity" ).size(), 4 * 48 );
        expect_arrays( blocks,
            expected_arrays( brep, brep.blocks(),
                []( const SolidMesh< 3 >& mesh )
                { return mesh.nb_polyhedra(); } ) );
    }

    TEST_F( SaveBRepVtk, BlocksFollowEachOtherAndUnlinkedVerticesAreMarked )
    {
        // At n = 1 each box block has 8 vertices and 6 tetrahedra, giving 16 points and 12 cells
        // in the blocks file.
        auto brep = build_two_boxes_brep( 1 );
        BRepBuilder builder { brep };
        const auto& second = brep.blocks()[1];
        // Detaches local vertex 2 of the second block from its unique vertex, so the file must
        // show NO_ID for it.
        builder.unset_unique_vertex( { second.component_id(), 2 } );
        const auto files = save_brep_vtk( brep, path( "two" ) );
        const auto blocks = test::read_vtk( files[3] );
        ASSERT_TRUE( blocks.well_formed );
        EXPECT_EQ( blocks.piece.at( "NumberOfPoints" ), "16" );
        EXPECT_EQ( blocks.piece.at( "NumberOfCells" ), "12" );
        // The second block's tetrahedra use its own 8 points, after the
        // first block's.
        const auto& connectivity = blocks.arrays.at( "connectivity" );
        for ( std::size_t i = 0; i < connectivity.size(); ++i )
        {
            const auto vertex = std::stoul( connectivity[i] );
            // The first 6 tetrahedra take connectivity entries 0 to 23 and must use points below
            // 8. All later entries belong to the second block, whose points start at 8.
            EXPECT_EQ( vertex >= 8, i >= 24 ) << i;
        }
        // Local vertex 2 of the second block is point 8 + 2 once the first block's 8 points come
        // first.
        EXPECT_EQ( blocks.arrays.at( "unique_vertex" )[8 + 2],
            std::to_string( NO_ID ) );
        // expected_arrays also asks the model for the detached vertex, so it expects the same
        // NO_ID.
        expect_arrays( blocks,
            expected_arrays( brep, brep.blocks(),
                []( const SolidMesh< 3 >& mesh )
                { return mesh.nb_polyhedra(); } ) );

        // The face at x = 1 is one surface, written once: 11 surfaces of 2
        // triangles.
        const auto surfaces = test::read_vtk( files[2] );
        EXPECT_EQ( surfaces.piece.at( "NumberOfPolys" ), "22" );
    }

    TEST_F( SaveBRepVtk, EmptyModelGivesEmptyFiles )
    {
        // A default-built model has no components, yet every returned file must still parse and
        // declare zero points.
        const BRep brep;
        for ( const auto& file : save_brep_vtk( brep, path( "empty" ) ) )
        {
            const auto vtk = test::read_vtk( file );
            ASSERT_TRUE( vtk.well_formed ) << file;
            EXPECT_EQ( vtk.piece.at( "NumberOfPoints" ), "0" ) << file;
        }
    }

    TEST_F( SaveBRepVtk, UnwritableFolderFailsAndLeavesNothing )
    {
        const auto brep = build_box_brep( 1 );
        // The prefix points into a subfolder that does not exist, so opening the first file must
        // fail.
        const auto prefix = path( "missing/box" );
        EXPECT_THAT(
            test::exception_message(
                [&] { static_cast< void >( save_brep_vtk( brep, prefix ) ); } ),
            testing::StartsWith( "[save_brep_vtk] Cannot open" ) );
        // The failure must not create the subfolder as a side effect.
        EXPECT_FALSE( std::filesystem::exists( path( "missing" ) ) );
    }
} // namespace quarn
