/*
 * Tests the VTK XML writers for solids (.vtu), polygon surfaces and edged curves (.vtp) and
 * regular grids (.vti). Each test writes into a scratch directory owned by the fixture and parses
 * the result with read_vtk. It then checks piece counts, coordinates, connectivity, offsets, cell
 * types and which attributes become data arrays. The failure cases expect a CorvaneException and
 * no file left behind.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/mesh/edged_curve_builder.hpp>
#include <corvane/mesh/io/save_edged_curve_vtp.hpp>
#include <corvane/mesh/io/save_regular_grid_vti.hpp>
#include <corvane/mesh/io/save_solid_mesh_vtu.hpp>
#include <corvane/mesh/io/save_surface_mesh_vtp.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>

#include "scratch_directory.hpp"
#include "solid_fixtures.hpp"
#include "vtk_file_reader.hpp"

using quarn::index_t;
using quarn::Point;
using quarn::VariableAttribute;
using quarn::Vector;
using quarn::test::read_vtk;

namespace
{
    // Each test gets its own ScratchDirectory, and path() maps a bare file name into it, so the
    // tests never share files.
    class VtkWriters : public testing::Test
    {
    protected:
        [[nodiscard]] std::string path( std::string_view name ) const
        {
            return directory_.file( name );
        }

    private:
        quarn::test::ScratchDirectory directory_;
    };
} // namespace

TEST_F( VtkWriters, SolidWithAttributesOfEveryKind )
{
    // Per the checks below, this solid has 16 points and 3 cells: two hexahedra, then one
    // tetrahedron.
    auto solid = quarn::test::two_hexahedra_and_a_tetrahedron();
    auto& vertices = solid->vertex_attribute_manager();
    auto heights
        = vertices.find_or_create_attribute< VariableAttribute, double >(
            "height & depth", 0. );
    heights->set_value( 3, 2.5 );
    vertices.find_or_create_attribute< VariableAttribute, Vector< 3 > >(
        "normal", Vector< 3 > { { 0, 0, 1 } } );
    // A string attribute, which the assertions below expect to be left out of the output.
    vertices.find_or_create_attribute< VariableAttribute, std::string >(
        "not shown", "text" );
    auto& polyhedra = solid->polyhedron_attribute_manager();
    polyhedra.find_or_create_attribute< VariableAttribute, bool >(
        "active", true );
    polyhedra.find_or_create_attribute< VariableAttribute, int >( "block", -2 );
    polyhedra.find_or_create_attribute< VariableAttribute, index_t >( "id", 7 );
    // The default Point gives 3 components for each of the 3 cells, 9 values in all.
    polyhedra.find_or_create_attribute< VariableAttribute, Point< 3 > >(
        "centre", Point< 3 > {} );

    const auto file = path( "solid.vtu" );
    quarn::save_solid_mesh_vtu( *solid, file );
    // After a successful save no partial file may remain beside the output.
    EXPECT_FALSE( quarn::test::has_partial_file( file ) );
    const auto vtk = read_vtk( file );
    ASSERT_TRUE( vtk.well_formed );
    EXPECT_EQ( vtk.tags.front(), "VTKFile" );
    EXPECT_EQ( vtk.piece.at( "NumberOfPoints" ), "16" );
    EXPECT_EQ( vtk.piece.at( "NumberOfCells" ), "3" );
    EXPECT_EQ( vtk.arrays.at( "Points" ).size(), 3 * 16 );
    EXPECT_EQ( vtk.arrays.at( "connectivity" ).size(), 8 + 8 + 4 );
    EXPECT_THAT(
        vtk.arrays.at( "offsets" ), testing::ElementsAre( "8", "16", "20" ) );
    EXPECT_THAT(
        vtk.arrays.at( "types" ), testing::ElementsAre( "12", "12", "10" ) );
    // read_vtk keys arrays by the name as written, so the escaped form is used here.
    EXPECT_EQ( vtk.arrays.at( "height &amp; depth" ).size(), 16 );
    EXPECT_EQ( vtk.arrays.at( "height &amp; depth" )[3], "2.5" );
    EXPECT_EQ( vtk.arrays.at( "normal" ).size(), 3 * 16 );
    EXPECT_EQ( vtk.components.at( "normal" ), "3" );
    EXPECT_THAT(
        vtk.arrays.at( "active" ), testing::ElementsAre( "1", "1", "1" ) );
    EXPECT_THAT(
        vtk.arrays.at( "block" ), testing::ElementsAre( "-2", "-2", "-2" ) );
    EXPECT_THAT( vtk.arrays.at( "id" ), testing::ElementsAre( "7", "7", "7" ) );
    EXPECT_EQ( vtk.arrays.at( "centre" ).size(), 9 );
    // Only the user attributes are exported. The string attribute is dropped, and so are the
    // mesh's own "points" and "polyhedron_around_vertex" data.
    EXPECT_FALSE( vtk.arrays.contains( "not shown" ) );
    EXPECT_FALSE( vtk.arrays.contains( "points" ) );
    EXPECT_FALSE( vtk.arrays.contains( "polyhedron_around_vertex" ) );
}

TEST_F( VtkWriters, PrismsTurnToVtkOrderAndPyramidsKeepTheirs )
{
    const auto solid = quarn::test::one_polyhedron_of_each_kind();
    const auto file = path( "kinds.vtu" );
    quarn::save_solid_mesh_vtu( *solid, file );
    const auto vtk = read_vtk( file );
    ASSERT_TRUE( vtk.well_formed );
    EXPECT_THAT( vtk.arrays.at( "types" ),
        testing::ElementsAre( "12", "14", "13", "10" ) );
    EXPECT_THAT( vtk.arrays.at( "offsets" ),
        testing::ElementsAre( "8", "13", "19", "23" ) );
    const auto& connectivity = vtk.arrays.at( "connectivity" );
    // Entries 13 to 18 are the wedge's six vertices, so the order checked here is the one the
    // writer emits.
    EXPECT_THAT( std::vector< std::string >(
                     connectivity.begin() + 13, connectivity.begin() + 19 ),
        testing::ElementsAre( "1", "2", "9", "5", "6", "10" ) );
}

TEST_F( VtkWriters, SurfacesAndCurvesAsPolyData )
{
    // A 2D surface, whose points are written with a zero third coordinate, as the nine Points
    // values show.
    auto surface = quarn::TriangulatedSurface< 2 >::create();
    auto surface_builder
        = quarn::TriangulatedSurfaceBuilder< 2 >::create( *surface );
    surface_builder->create_point( Point< 2 > { { 0, 0 } } );
    surface_builder->create_point( Point< 2 > { { 1, 0 } } );
    surface_builder->create_point( Point< 2 > { { 0, 1 } } );
    surface_builder->create_triangle( { 0, 1, 2 } );
    surface->polygon_attribute_manager()
        .find_or_create_attribute< VariableAttribute, double >( "area", 0.5 );
    quarn::save_surface_mesh_vtp( *surface, path( "surface.vtp" ) );
    const auto polys = read_vtk( path( "surface.vtp" ) );
    ASSERT_TRUE( polys.well_formed );
    EXPECT_EQ( polys.piece.at( "NumberOfPolys" ), "1" );
    // A polygon file still reports its line count, here zero.
    EXPECT_EQ( polys.piece.at( "NumberOfLines" ), "0" );
    EXPECT_THAT( polys.arrays.at( "Points" ),
        testing::ElementsAre( "0", "0", "0", "1", "0", "0", "0", "1", "0" ) );
    EXPECT_THAT( polys.arrays.at( "connectivity" ),
        testing::ElementsAre( "0", "1", "2" ) );
    EXPECT_THAT( polys.arrays.at( "area" ), testing::ElementsAre( "0.5" ) );

    auto curve = quarn::EdgedCurve< 3 >::create();
    auto curve_builder = quarn::EdgedCurveBuilder< 3 >::create( *curve );
    curve_builder->create_point( Point< 3 > { { 0, 0, 0 } } );
    curve_builder->create_point( Point< 3 > { { 1, 2, 3 } } );
    curve_builder->create_point( Point< 3 > { { 2, 2, 3 } } );
    curve_builder->create_edge( 0, 1 );
    curve_builder->create_edge( 1, 2 );
    quarn::save_edged_curve_vtp( *curve, path( "curve.vtp" ) );
    const auto lines = read_vtk( path( "curve.vtp" ) );
    ASSERT_TRUE( lines.well_formed );
    EXPECT_EQ( lines.piece.at( "NumberOfLines" ), "2" );
    EXPECT_THAT( lines.arrays.at( "connectivity" ),
        testing::ElementsAre( "0", "1", "1", "2" ) );
    EXPECT_THAT(
        lines.arrays.at( "offsets" ), testing::ElementsAre( "2", "4" ) );
    // The curve's own edges_around_vertex data is not exported.
    EXPECT_FALSE( lines.arrays.contains( "edges_around_vertex" ) );
}

TEST_F( VtkWriters, UnwritablePlaceFailsAndLeavesNothing )
{
    // The parent folders do not exist, so the writer must throw and leave no file at the target.
    const auto file = path( "missing/folder/solid.vtu" );
    EXPECT_THROW( quarn::save_solid_mesh_vtu(
                      *quarn::test::box_of_tetrahedra( 1 ), file ),
        quarn::CorvaneException );
    EXPECT_FALSE( std::filesystem::exists( file ) );
}

// The image names its active scalars for viewers; binary arrays go to the
// appended data and the XML only refers to them (a VTK reader checks their
// content in the quarn-implicit output test).
TEST_F( VtkWriters, ImageWithActiveScalarsInAsciiOrBinary )
{
    // A 2 by 3 grid with unit spacing has 3 × 4 = 12 vertices, which matches the size of "f"
    // below.
    quarn::LightRegularGrid< 2 > grid { Point< 2 > {}, { 2, 3 }, { 1., 1. } };
    grid.grid_vertex_attribute_manager()
        .find_or_create_attribute< VariableAttribute, double >( "f", 1.5 );
    grid.cell_attribute_manager()
        .find_or_create_attribute< VariableAttribute, bool >( "active", true );
    // Reads a whole written file as raw bytes, for substring checks on the XML text.
    const auto text = [&]( const std::string& name )
    {
        std::ifstream file { path( name ), std::ios::binary };
        return std::string { std::istreambuf_iterator< char > { file }, {} };
    };

    quarn::save_regular_grid_vti(
        grid, path( "ascii.vti" ), quarn::VtkOutputOptions { false, "f" } );
    const auto ascii = read_vtk( path( "ascii.vti" ) );
    ASSERT_TRUE( ascii.well_formed );
    EXPECT_THAT( ascii.arrays.at( "f" ), testing::Each( "1.5" ) );
    EXPECT_EQ( ascii.arrays.at( "f" ).size(), 12 );
    EXPECT_THAT( text( "ascii.vti" ),
        testing::HasSubstr( "<PointData Scalars=\"f\">" ) );

    quarn::save_regular_grid_vti(
        grid, path( "binary.vti" ), quarn::VtkOutputOptions { true, "f" } );
    const auto binary = text( "binary.vti" );
    EXPECT_THAT( binary, testing::HasSubstr( "<PointData Scalars=\"f\">" ) );
    EXPECT_THAT(
        binary, testing::HasSubstr( "<AppendedData encoding=\"raw\">" ) );
    EXPECT_THAT(
        binary, testing::Not( testing::HasSubstr( "format=\"ascii\"" ) ) );

    // Naming active scalars that do not exist throws, and no file is created.
    EXPECT_THROW( quarn::save_regular_grid_vti( grid, path( "none.vti" ),
                      quarn::VtkOutputOptions { true, "missing" } ),
        quarn::CorvaneException );
    EXPECT_FALSE( std::filesystem::exists( path( "none.vti" ) ) );
}
