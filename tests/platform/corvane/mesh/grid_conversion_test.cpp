/*
 * Checks the conversion of regular grids into meshes: a 2D grid into a triangle surface with two
 * triangles per cell, and a 3D grid into a solid with one hexahedron per cell. Surface vertex v
 * sits at grid vertex v, and the elements of each cell come in cell order, so the tests pair mesh
 * elements with cells by index. Geometry is checked through areas, volumes, barycenters,
 * orientation, adjacency and border facets. Removing cells through the builders then trims both
 * meshes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/mesh/grid_conversion.hpp>
#include <corvane/mesh/solid_mesh_builder.hpp>
#include <corvane/mesh/surface_mesh_builder.hpp>

using quarn::index_t;
using quarn::local_index_t;
using quarn::Point;

TEST( GridConversion, TwoTrianglesPerCellInCellOrder )
{
    // Origin (1, 2) with 3 by 2 cells of size 0.5 by 2, as the half-size bounds below reflect;
    // each cell has area 1.
    const quarn::Grid< 2 > grid { Point< 2 > { { 1, 2 } }, { 3, 2 },
        { 0.5, 2 } };
    const auto surface = quarn::convert_grid_into_triangulated_surface( grid );
    ASSERT_EQ( surface->nb_vertices(), grid.nb_grid_vertices() );
    ASSERT_EQ( surface->nb_polygons(), 2 * grid.nb_cells() );
    for ( index_t v = 0; v < surface->nb_vertices(); ++v )
    {
        EXPECT_EQ(
            surface->point( v ), grid.grid_point( grid.vertex_indices( v ) ) );
    }
    for ( index_t cell = 0; cell < grid.nb_cells(); ++cell )
    {
        const auto centre = grid.cell_barycenter( grid.cell_indices( cell ) );
        double area { 0 };
        // Cell c owns triangles 2c and 2c + 1.
        for ( index_t t = 2 * cell; t < 2 * cell + 2; ++t )
        {
            area += surface->polygon_area( t );
            for ( local_index_t v = 0; v < 3; ++v )
            {
                const auto& corner
                    = surface->point( surface->polygon_vertex( { t, v } ) );
                // Every corner lies within half a cell of the centre, 0.25 along x and 1 along y,
                // with a small margin for rounding.
                EXPECT_LE( std::abs( corner.value( 0 ) - centre.value( 0 ) ),
                    0.25 + 1e-12 );
                EXPECT_LE( std::abs( corner.value( 1 ) - centre.value( 1 ) ),
                    1. + 1e-12 );
            }
            // Counter-clockwise.
            const auto triangle = surface->triangle( t );
            const auto u = triangle.vertex( 1 ) - triangle.vertex( 0 );
            const auto w = triangle.vertex( 2 ) - triangle.vertex( 0 );
            // The z component of u x w is positive only when the corners turn counter-clockwise.
            EXPECT_GT(
                u.value( 0 ) * w.value( 1 ) - u.value( 1 ) * w.value( 0 ), 0 );
        }
        EXPECT_NEAR( area, grid.cell_size(), 1e-12 );
    }
    // Triangle 0 is (v0 v1 v3): its edge 2 is the cell diagonal, its edge 1
    // the side shared with the second triangle of the next cell.
    EXPECT_EQ( surface->polygon_adjacent( { 0, 2 } ), 1 );
    EXPECT_EQ( surface->polygon_adjacent( { 0, 1 } ), 3 );
}

TEST( GridConversion, InactiveCellsRemovedLikeTheScalarFunctionDoes )
{
    // A 4 x 4 grid whose corner 2 x 2 block of cells is removed: 24
    // triangles and 21 vertices remain.
    const quarn::Grid< 2 > grid { Point< 2 > { { 0, 0 } }, { 4, 4 }, { 1, 1 } };
    // Of the 5 by 5 = 25 vertices, only (0,0), (1,0), (0,1) and (1,1) are used solely by removed
    // cells, which leaves 21. Removing 8 of the 32 triangles leaves 24.
    auto surface = quarn::convert_grid_into_triangulated_surface( grid );
    auto builder = quarn::SurfaceMeshBuilder< 2 >::create( *surface );
    std::vector< bool > to_delete( surface->nb_polygons(), false );
    for ( const auto& cell : std::vector< std::array< index_t, 2 > > {
              { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } } )
    {
        const auto index = grid.cell_index( cell );
        to_delete[2 * index] = to_delete[2 * index + 1] = true;
    }
    // Polygons go first, because vertices only become isolated once the polygons using them are
    // deleted.
    builder->delete_polygons( to_delete );
    builder->delete_isolated_vertices();
    EXPECT_EQ( surface->nb_polygons(), 24 );
    EXPECT_EQ( surface->nb_vertices(), 21 );
}

TEST( GridConversion, OneHexahedronPerCell )
{
    // Here there are 2 by 3 by 2 cells of size 1 by 0.5 by 2, so each cell has volume 1.
    const quarn::Grid< 3 > grid { Point< 3 > { { 0, 0, 0 } }, { 2, 3, 2 },
        { 1, 0.5, 2 } };
    auto solid = quarn::convert_grid_into_hybrid_solid( grid );
    ASSERT_EQ( solid->nb_vertices(), grid.nb_grid_vertices() );
    ASSERT_EQ( solid->nb_polyhedra(), grid.nb_cells() );
    index_t border_facets { 0 };
    for ( index_t cell = 0; cell < grid.nb_cells(); ++cell )
    {
        EXPECT_EQ( solid->polyhedron_barycenter( cell ),
            grid.cell_barycenter( grid.cell_indices( cell ) ) );
        EXPECT_NEAR(
            solid->polyhedron_volume( cell ), grid.cell_size(), 1e-12 );
        for ( local_index_t f = 0; f < 6; ++f )
        {
            // The bool adds as 0 or 1.
            border_facets
                += solid->is_polyhedron_facet_on_border( { cell, f } );
        }
    }
    // Boundary faces come in opposite pairs: the faces normal to z hold 2 * 3 cells, those normal
    // to x hold 3 * 2, and those normal to y hold 2 * 2, giving 32 facets in all.
    EXPECT_EQ( border_facets, 2 * ( 2 * 3 + 3 * 2 + 2 * 2 ) );

    // Removing every cell leaves an empty mesh.
    auto builder = quarn::SolidMeshBuilder< 3 >::create( *solid );
    builder->delete_polyhedra( std::vector< bool >( grid.nb_cells(), true ) );
    builder->delete_isolated_vertices();
    EXPECT_EQ( solid->nb_polyhedra(), 0 );
    EXPECT_EQ( solid->nb_vertices(), 0 );
}
