/*
 * Converts computation grids into meshes and checks the result: a 2D grid becomes a triangulated
 * surface and a 3D grid a hybrid solid, built from the active cells and the vertices they use.
 * Each test first sets inactive cells on the grid, then compares the mesh's polygon, polyhedron
 * and vertex counts with hand-computed numbers or with the grid's own counts.
 */
#include <quarn/numerics/scalar_function/computation_grid_conversion.hpp>

#include <gtest/gtest.h>

#include <corvane/mesh/hybrid_solid.hpp>
#include <corvane/mesh/triangulated_surface.hpp>

using quarn::ComputationGrid;
using quarn::index_t;
using quarn::Point;

TEST( ComputationGridConversion, KeepsTheActiveTrianglesAndTheirVertices )
{
    // 4 x 4 unit cells, so 5 x 5 = 25 grid vertices.
    ComputationGrid< 2 > grid { Point< 2 > {}, { 4, 4 }, { 1., 1. } };
    // Inactivates (0,0), (1,0), (0,1) too: they are left without computation
    // node.
    grid.set_inactive_cells( { { 1, 1 } } );
    const auto surface
        = quarn::detail::convert_computation_grid_to_surface_mesh( grid );
    // 12 active cells, two triangles each, give 24 triangles.
    EXPECT_EQ( surface->nb_polygons(), 24 );
    // 25 vertices minus the 4 that touch only inactive cells.
    EXPECT_EQ( surface->nb_vertices(), 21 );
    // Vertices (0,0), (1,0), (0,1) and (1,1) are gone; the first kept one
    // is grid vertex (2,0).
    EXPECT_EQ( surface->point( 0 ), ( Point< 2 > { { 2., 0. } } ) );
    // Every remaining triangle lies in an active cell.
    for ( index_t triangle = 0; triangle < surface->nb_polygons(); ++triangle )
    {
        const auto center = surface->polygon_barycenter( triangle );
        // A barycenter lies strictly inside one cell, so the point query has to find exactly one.
        const auto cells = grid.cells( center );
        ASSERT_EQ( cells.size(), 1 );
        EXPECT_TRUE( grid.is_cell_active( cells.front() ) );
    }
}

TEST( ComputationGridConversion, KeepsTheActiveHexahedra )
{
    ComputationGrid< 3 > grid { Point< 3 > {}, { 3, 3, 3 }, { 1., 2., 1. } };
    const auto full
        = quarn::detail::convert_computation_grid_to_solid_mesh( grid );
    // 3 x 3 x 3 cells, all active, one hexahedron each; 4 x 4 x 4 = 64 vertices.
    EXPECT_EQ( full->nb_polyhedra(), 27 );
    EXPECT_EQ( full->nb_vertices(), 64 );

    grid.set_inactive_cells( { { 0, 0, 0 } } );
    const auto solid
        = quarn::detail::convert_computation_grid_to_solid_mesh( grid );
    // After inactivation the counts follow the grid: one polyhedron per active cell and one vertex
    // per value node.
    EXPECT_EQ( solid->nb_polyhedra(), grid.nb_active_cells() );
    EXPECT_EQ( solid->nb_vertices(), grid.nb_value_nodes() );
}

TEST( ComputationGridConversion, AllInactiveGridGivesAnEmptyMesh )
{
    ComputationGrid< 2 > grid { Point< 2 > {}, { 3, 3 }, { 1., 1. } };
    // The centre cell touches all four interior vertices, so no cell keeps a computation node and
    // every cell is inactivated.
    grid.set_inactive_cells( { { 1, 1 } } );
    ASSERT_EQ( grid.nb_active_cells(), 0 );
    const auto surface
        = quarn::detail::convert_computation_grid_to_surface_mesh( grid );
    EXPECT_EQ( surface->nb_polygons(), 0 );
    EXPECT_EQ( surface->nb_vertices(), 0 );

    ComputationGrid< 3 > solid_grid { Point< 3 > {}, { 2, 1, 1 },
        { 1., 1., 1. } };
    // A grid one cell thick has no interior vertex, so once one cell goes the other has no
    // computation node and goes as well.
    solid_grid.set_inactive_cells( { { 0, 0, 0 } } );
    const auto solid
        = quarn::detail::convert_computation_grid_to_solid_mesh( solid_grid );
    EXPECT_EQ( solid->nb_polyhedra(), 0 );
    EXPECT_EQ( solid->nb_vertices(), 0 );
}
