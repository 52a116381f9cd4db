/*
 * Tests for the surface mesh classes. A helper builds four counter-clockwise unit squares on a 3
 * by 3 grid of points and computes their adjacencies, and each polygonal test starts from that
 * surface. The tests edit it through a SurfaceMeshBuilder and then read it back through the
 * surface. They cover adjacency, borders, vertex neighbourhoods and geometry; normals after points
 * move; vertex swaps with edges enabled; and deletion, where polygons, attributes, edges and
 * vertices are renumbered together.
 */
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/mesh/polygonal_surface.hpp>
#include <corvane/mesh/polygonal_surface_builder.hpp>
#include <corvane/mesh/triangulated_surface.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>

using quarn::index_t;
using quarn::local_index_t;
using quarn::NO_ID;
using quarn::Point;
using quarn::PolygonEdge;
using quarn::Vector;

namespace
{
    // Four unit squares around vertex 4 in the plane z = 0, counter-clockwise
    // seen from +z; vertex (i, j) has index i + 3 j.
    std::unique_ptr< quarn::PolygonalSurface< 3 > > four_squares()
    {
        auto surface = quarn::PolygonalSurface< 3 >::create();
        auto builder = quarn::PolygonalSurfaceBuilder< 3 >::create( *surface );
        // Rows are the outer loop and columns the inner one, so point (i, j) is created as number
        // i + 3 j.
        for ( index_t j = 0; j < 3; ++j )
        {
            for ( index_t i = 0; i < 3; ++i )
            {
                builder->create_point(
                    Point< 3 > { { double( i ), double( j ), 0. } } );
            }
        }
        for ( index_t j = 0; j < 2; ++j )
        {
            for ( index_t i = 0; i < 2; ++i )
            {
                // v is the lower-left corner of square (i, j), and squares take ids 0 to 3 in the
                // same row order. For example, square 3 (i = 1, j = 1) has v = 4 and vertices 4 5
                // 8 7.
                const auto v = i + 3 * j;
                builder->create_polygon(
                    std::vector< index_t > { v, v + 1, v + 4, v + 3 } );
            }
        }
        // Adjacencies are computed once all four squares exist, so every shared edge finds its
        // partner; the adjacency and border checks below depend on this.
        builder->compute_polygon_adjacencies();
        return surface;
    }
} // namespace

TEST( SurfaceMesh, AdjacenciesAndBordersOfFourSquares )
{
    auto surface = four_squares();
    EXPECT_EQ( surface->type_name(), "PolygonalSurface3D" );
    EXPECT_EQ( surface->nb_polygons(), 4 );
    // Square 0's edge 1 runs from (1, 0) to (1, 1), shared with square 1.
    EXPECT_EQ( surface->polygon_adjacent( { 0, 1 } ), 1 );
    // Square 1 is 1 2 5 4, so the shared edge appears there as its edge 3, running from 4 back to
    // 1.
    EXPECT_EQ(
        surface->polygon_adjacent_edge( { 0, 1 } ), ( PolygonEdge { 1, 3 } ) );
    // Edge 2 of square 0 runs from 4 to 3 and is edge 0 of square 2 (3 4 7 6).
    EXPECT_EQ( surface->polygon_adjacent( { 0, 2 } ), 2 );
    // Edge 0 of square 0 runs from 0 to 1 along the outer boundary, so it has no neighbour.
    EXPECT_TRUE( surface->is_edge_on_border( { 0, 0 } ) );
    EXPECT_THAT( surface->polygons_around_vertex( 4 ),
        testing::UnorderedElementsAre( 0, 1, 2, 3 ) );
    EXPECT_THAT( surface->polygons_around_vertex( 1 ),
        testing::UnorderedElementsAre( 0, 1 ) );
    for ( index_t v = 0; v < 9; ++v )
    {
        // Only vertex 4 is closed in by polygons; each of the other eight lies on at least one
        // border edge.
        EXPECT_EQ( surface->is_vertex_on_border( v ), v != 4 );
    }
    EXPECT_EQ(
        surface->polygon_barycenter( 3 ), ( Point< 3 > { { 1.5, 1.5, 0 } } ) );
    EXPECT_DOUBLE_EQ( surface->polygon_area( 0 ), 1. );
}

TEST( SurfaceMesh, NormalsFollowTheVertexOrder )
{
    auto surface = four_squares();
    for ( index_t p = 0; p < 4; ++p )
    {
        const auto normal = surface->polygon_normal( p );
        ASSERT_TRUE( normal );
        // Every square is counter-clockwise seen from +z and axis-aligned, so an exact comparison
        // with (0, 0, 1) holds.
        EXPECT_EQ( *normal, ( Vector< 3 > { { 0, 0, 1 } } ) );
    }
    // Lift the far row: square 3 (4 5 8 7) stands vertically, square 2
    // tilts. The vertex normal at 4 is the normalised sum of the unit
    // normals of its four squares.
    auto builder = quarn::SurfaceMeshBuilder< 3 >::create( *surface );
    // Points 6, 7 and 8 move from y = 2 to y = 1, z = 1. Squares 2 and 3 then both lie in the
    // plane y = 1, and squares 0 and 1 stay flat.
    builder->set_point( 6, Point< 3 > { { 0, 1, 1 } } );
    builder->set_point( 7, Point< 3 > { { 1, 1, 1 } } );
    builder->set_point( 8, Point< 3 > { { 2, 1, 1 } } );
    const auto folded = surface->polygon_normal( 3 );
    ASSERT_TRUE( folded );
    // For square 3 the edges 4→5 = (1,0,0) and 5→8 = (0,0,1) have the cross product (0,-1,0).
    EXPECT_NEAR( folded->value( 1 ), -1., 1e-12 );
    const auto at_centre = surface->polygon_vertex_normal( 4 );
    ASSERT_TRUE( at_centre );
    // Squares 0 and 1 add (0,0,1) each and squares 2 and 3 add (0,-1,0) each, giving (0,-2,2),
    // which normalises to the same direction as (0,-1,1).
    const auto expected = Vector< 3 > { { 0, -1, 1 } }.normalize();
    for ( local_index_t axis = 0; axis < 3; ++axis )
    {
        EXPECT_NEAR( at_centre->value( axis ), expected.value( axis ), 1e-12 );
    }
    // Vertex 0 lies only in square 0, which is still flat, so it keeps a normal.
    EXPECT_TRUE( surface->polygon_vertex_normal( 0 ) );

    // A flat triangle has no normal, an isolated vertex none either.
    auto triangles = quarn::TriangulatedSurface< 3 >::create();
    auto triangle_builder
        = quarn::TriangulatedSurfaceBuilder< 3 >::create( *triangles );
    triangle_builder->create_point( Point< 3 > { { 0, 0, 0 } } );
    triangle_builder->create_point( Point< 3 > { { 1, 0, 0 } } );
    triangle_builder->create_point( Point< 3 > { { 2, 0, 0 } } );
    triangle_builder->create_point( Point< 3 > { { 2, 2, 0 } } );
    // Points 0, 1 and 2 are collinear on the x axis, so this triangle has zero area.
    triangle_builder->create_triangle( { 0, 1, 2 } );
    EXPECT_FALSE( triangles->polygon_normal( 0 ) );
    // Vertex 0's only polygon has no normal, and point 3 belongs to no polygon, so neither vertex
    // gets one.
    EXPECT_FALSE( triangles->polygon_vertex_normal( 0 ) );
    EXPECT_FALSE( triangles->polygon_vertex_normal( 3 ) );
    // The geometric triangle is built from the mesh points, so its third corner equals point 2.
    EXPECT_EQ( triangles->triangle( 0 ).vertex( 2 ), triangles->point( 2 ) );
}

TEST( SurfaceMesh, SettingAPolygonVertexKeepsEdgesAndAssociations )
{
    auto surface = four_squares();
    // Enabling edges builds the edge set from the grid: 6 horizontal and 6 vertical unit edges
    // make 12.
    surface->enable_edges();
    EXPECT_EQ( surface->edges().nb_edges(), 12 );
    auto builder = quarn::SurfaceMeshBuilder< 3 >::create( *surface );
    // Reverse square 0 by swapping its vertices 0 and 2, as an orientation
    // fix does.
    builder->set_polygon_vertex( { 0, 0 }, 4 );
    builder->set_polygon_vertex( { 0, 2 }, 0 );
    EXPECT_THAT(
        surface->polygon_vertices( 0 ), testing::ElementsAre( 4, 1, 0, 3 ) );
    // The reversed square 4 1 0 3 uses the same four undirected edges, so the count stays 12 and
    // the diagonal {0, 4} never appears.
    EXPECT_EQ( surface->edges().nb_edges(), 12 );
    EXPECT_TRUE( surface->edges().edge_from_vertices( { 0, 1 } ) );
    EXPECT_FALSE( surface->edges().edge_from_vertices( { 0, 4 } ) );
    // Vertex 0 is still linked to polygon 0 after moving from local slot 0 to slot 2.
    EXPECT_EQ( surface->polygon_around_vertex( 0 ).polygon_id, 0 );
    // Adjacencies are recomputed after the vertex change. Square 0 is now clockwise from +z, so
    // its normal flips to -z.
    builder->compute_polygon_adjacencies();
    EXPECT_EQ( surface->polygon_normal( 0 ), ( Vector< 3 > { { 0, 0, -1 } } ) );
    EXPECT_THAT( surface->polygons_around_vertex( 4 ),
        testing::UnorderedElementsAre( 0, 1, 2, 3 ) );
}

TEST( SurfaceMesh, DeletingPolygonsCompactsInStep )
{
    auto surface = four_squares();
    surface->enable_edges();
    // Each polygon stores its own id in "id", so the test can see where each one lands after
    // compaction.
    auto ids
        = surface->polygon_attribute_manager()
              .find_or_create_attribute< quarn::VariableAttribute, index_t >(
                  "id", NO_ID );
    for ( index_t p = 0; p < 4; ++p )
    {
        ids->set_value( p, p );
    }
    auto builder = quarn::SurfaceMeshBuilder< 3 >::create( *surface );
    // Squares 0 and 2, the left column, are deleted. The returned mapping sends each old id to its
    // new id, or to NO_ID if the square was removed.
    const auto mapping = builder->delete_polygons(
        std::vector< bool > { true, false, true, false } );
    EXPECT_THAT( mapping, testing::ElementsAre( NO_ID, 0, NO_ID, 1 ) );
    // New polygon 1 holds the value 3, so the attribute was compacted in step with the polygons.
    EXPECT_THAT( ids->value( 1 ), 3 );
    // Old square 3 (4 5 8 7) shares edge 4→5 with old square 1, now polygon 0. Its edge 7→4
    // bordered the deleted square 2, so it has no neighbour.
    EXPECT_EQ( surface->polygon_adjacent( { 1, 0 } ), 0 );
    EXPECT_EQ( surface->polygon_adjacent( { 1, 3 } ), std::nullopt );
    // Squares 1 2 5 4 and 4 5 8 7 share edge 4–5 and have 7 distinct edges between them.
    EXPECT_EQ( surface->edges().nb_edges(), 7 );

    // Vertices 0, 3 and 6, the x = 0 column, lost all their polygons. The remaining vertices are
    // renumbered in their old order.
    const auto vertex_mapping = builder->delete_isolated_vertices();
    EXPECT_THAT( vertex_mapping,
        testing::ElementsAre( NO_ID, 0, 1, NO_ID, 2, 3, NO_ID, 4, 5 ) );
    EXPECT_EQ( surface->nb_vertices(), 6 );
    EXPECT_EQ( surface->point( 0 ), ( Point< 3 > { { 1, 0, 0 } } ) );
    // Old square 4 5 8 7 is rewritten with the new vertex ids.
    EXPECT_THAT(
        surface->polygon_vertices( 1 ), testing::ElementsAre( 2, 3, 5, 4 ) );
    // Old edge 8–7 survives as 5–4, so the edge set was remapped without losing any edge.
    EXPECT_TRUE( surface->edges().edge_from_vertices( { 5, 4 } ) );
    EXPECT_EQ( surface->edges().nb_edges(), 7 );
}
