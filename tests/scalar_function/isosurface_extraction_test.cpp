/*
 * Tests isosurface and isoline extraction on grids whose node values sample a known function,
 * chiefly the signed distance to a sphere or circle of radius RADIUS centred at the origin.
 * sampled_grid builds a grid spanning [-1, 1] on each axis with one value per grid vertex, and the
 * checks compare each extracted mesh with the exact shape. They cover topology (closed,
 * consistently oriented, no repeated points), normal direction, and area, volume or length within
 * 1 %. Further tests cover several isovalues at once on different thread counts, a plane through a
 * level of vertices, a faulted grid with ghost nodes, inactive cells, empty results and VTK
 * output.
 */
#include <quarn/numerics/scalar_function/isosurface_extraction.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/geometry/vector.hpp>
#include <corvane/mesh/io/save_edged_curve_vtp.hpp>
#include <corvane/mesh/io/save_surface_mesh_vtp.hpp>

#include "exception_message.hpp"
#include "one_thread_and_all.hpp"
#include "planar_fault_cut_grid.hpp"
#include "scratch_directory.hpp"
#include "vtk_file_reader.hpp"

using quarn::ComputationGrid;
using quarn::EdgedCurve;
using quarn::extract_isoline;
using quarn::extract_isolines;
using quarn::extract_isosurface;
using quarn::extract_isosurfaces;
using quarn::index_t;
using quarn::local_index_t;
using quarn::PlanarFault;
using quarn::PlanarFaultCutGrid;
using quarn::Point;
using quarn::TriangulatedSurface;
using quarn::Vector;

namespace
{
    constexpr double PI = std::numbers::pi;
    // On the 64-cell grids (cells of 1/32) the centre is a grid vertex and
    // many vertices, (25, 0, 0), (7, 24, 0), (9, 12, 20)... cells away from
    // it, lie exactly on the sphere or circle: their value is exactly 0.
    constexpr double RADIUS = 25. / 32.;

    // Grid of nb_cells cells per axis over [-1, 1], with origin -1 and cell length 2 / nb_cells.
    // With 64 cells the cells are 1/32 long and the origin falls on vertex 32 of each axis. The
    // function is evaluated at every grid vertex and stored as that vertex's node value under the
    // attribute name "f".
    template < index_t dimension >
    ComputationGrid< dimension > sampled_grid( index_t nb_cells,
        const std::function< double( const Point< dimension >& ) >& function )
    {
        Point< dimension > origin;
        std::array< index_t, dimension > cells;
        std::array< double, dimension > lengths;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            origin.set_value( axis, -1. );
            cells[axis] = nb_cells;
            lengths[axis] = 2. / nb_cells;
        }
        ComputationGrid< dimension > grid { origin, cells, lengths };
        grid.set_node_values_attribute_name( "f" );
        // Before any cell is inactivated, value node i is grid vertex i.
        for ( index_t vertex = 0; vertex < grid.nb_grid_vertices(); ++vertex )
        {
            grid.set_node_value( vertex,
                function( grid.grid_point( grid.vertex_indices( vertex ) ) ) );
        }
        return grid;
    }

    // Euclidean norm of the point taken as a vector from the origin.
    template < index_t dimension >
    double distance_to_origin( const Point< dimension >& point )
    {
        return Vector< dimension > { point }.length();
    }

    // Signed distance to the sphere: negative inside, zero on it, positive outside, so its zero
    // isosurface is the sphere of radius RADIUS.
    ComputationGrid< 3 > sphere_grid( index_t nb_cells )
    {
        return sampled_grid< 3 >( nb_cells,
            []( const Point< 3 >& point )
            { return distance_to_origin( point ) - RADIUS; } );
    }

    // Every edge is used once in each direction: closed, and the triangles
    // on both sides of each edge agree on the orientation.
    void expect_closed_and_consistently_oriented(
        const TriangulatedSurface< 3 >& surface )
    {
        // Counts each directed edge (vertex, next vertex) met while walking every triangle's cycle
        // v0 to v1 to v2 and back to v0.
        std::map< std::pair< index_t, index_t >, int > directed_edges;
        for ( index_t t = 0; t < surface.nb_polygons(); ++t )
        {
            for ( local_index_t v = 0; v < 3; ++v )
            {
                ++directed_edges[{ surface.polygon_vertex( { t, v } ),
                    surface.polygon_vertex( { t,
                        static_cast< local_index_t >( ( v + 1 ) % 3 ) } ) }];
            }
        }
        // A count above 1 means two triangles run along an edge in the same direction, which is an
        // orientation clash or a non-manifold edge. A missing reverse edge means only one triangle
        // borders that edge.
        for ( const auto& [edge, count] : directed_edges )
        {
            ASSERT_EQ( count, 1 ) << edge.first << "-" << edge.second;
            const auto reverse
                = directed_edges.find( { edge.second, edge.first } );
            ASSERT_NE( reverse, directed_edges.end() )
                << "border edge " << edge.first << "-" << edge.second;
        }
    }

    // Slivers from values equal to the isovalue would show as vertices at
    // the same place and triangles without area.
    template < template < index_t > class Mesh, index_t dimension >
    void expect_distinct_points( const Mesh< dimension >& mesh )
    {
        // Sorting puts equal points next to each other, so one adjacent_find pass detects any
        // repeated position.
        std::vector< Point< dimension > > points;
        for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
        {
            points.push_back( mesh.point( v ) );
        }
        std::sort( points.begin(), points.end() );
        EXPECT_EQ(
            std::adjacent_find( points.begin(), points.end() ), points.end() );
    }

    // Sums the signed volumes a·(b×c)/6 of the tetrahedra formed by the origin and each triangle.
    // For a closed surface the total is the enclosed volume, and it is positive only when the
    // triangles face outward.
    double enclosed_volume( const TriangulatedSurface< 3 >& surface )
    {
        double volume { 0 };
        for ( index_t t = 0; t < surface.nb_polygons(); ++t )
        {
            const auto triangle = surface.triangle( t );
            const Vector< 3 > a { triangle.vertices()[0] };
            const Vector< 3 > b { triangle.vertices()[1] };
            const Vector< 3 > c { triangle.vertices()[2] };
            volume += a.dot( b.cross( c ) ) / 6.;
        }
        return volume;
    }

    double total_area( const TriangulatedSurface< 3 >& surface )
    {
        double area { 0 };
        for ( index_t t = 0; t < surface.nb_polygons(); ++t )
        {
            area += surface.polygon_area( t );
        }
        return area;
    }

    // Flattens a mesh into one vector: all vertex coordinates in order, then the vertex indices of
    // every triangle stored as doubles. Two meshes compare equal only with the same points and the
    // same triangles in the same order.
    std::vector< double > coordinates( const TriangulatedSurface< 3 >& surface )
    {
        std::vector< double > result;
        for ( index_t v = 0; v < surface.nb_vertices(); ++v )
        {
            const auto& values = surface.point( v ).values();
            result.insert( result.end(), values.begin(), values.end() );
        }
        for ( index_t t = 0; t < surface.nb_polygons(); ++t )
        {
            for ( local_index_t v = 0; v < 3; ++v )
            {
                result.push_back( surface.polygon_vertex( { t, v } ) );
            }
        }
        return result;
    }
} // namespace

TEST( IsosurfaceExtraction, SphereIsClosedOutwardAndMeasuresRight )
{
    const auto grid = sphere_grid( 64 );
    const auto surface = extract_isosurface( grid, 0. );
    ASSERT_GT( surface->nb_polygons(), 0u );
    expect_closed_and_consistently_oriented( *surface );
    expect_distinct_points( *surface );
    // Outward means each normal points away from the centre at the origin, so its dot product with
    // the triangle's barycenter is positive. A missing normal means a triangle without area.
    for ( index_t t = 0; t < surface->nb_polygons(); ++t )
    {
        const auto normal = surface->polygon_normal( t );
        ASSERT_TRUE( normal.has_value() ) << "triangle " << t << " has no area";
        ASSERT_GT(
            normal->dot( Vector< 3 > { surface->polygon_barycenter( t ) } ),
            0. )
            << "triangle " << t;
    }
    // On the sphere up to the error of interpolating the distance linearly
    // along a cell's edge or diagonal (about h^2 = 1e-3).
    for ( index_t v = 0; v < surface->nb_vertices(); ++v )
    {
        ASSERT_NEAR( distance_to_origin( surface->point( v ) ), RADIUS, 1e-3 );
    }
    // Exact sphere measures; the 1 % relative tolerances absorb the faceting error of the
    // triangulation.
    const auto area = 4. * PI * RADIUS * RADIUS;
    const auto volume = 4. / 3. * PI * RADIUS * RADIUS * RADIUS;
    EXPECT_NEAR( total_area( *surface ), area, 0.01 * area );
    EXPECT_NEAR( enclosed_volume( *surface ), volume, 0.01 * volume );
}

// The isovalues -0.3, 0 and 0.2 give spheres of radius about 0.48, 0.78 and 0.98, all inside the
// box. Batched extraction must give bit-identical results under both thread settings, and each
// result must equal a single extraction at that value, including vertex and triangle order.
TEST( IsosurfaceExtraction, SeveralValuesMatchOneByOneOnAnyThreadCount )
{
    const auto grid = sphere_grid( 40 );
    const std::vector< double > isovalues { -0.3, 0., 0.2 };
    // one and all are the lambda's results under the helper's two thread settings, compared
    // through the flattened coordinates.
    const auto [one, all] = quarn::test::on_one_thread_and_all<
        std::vector< std::vector< double > > >(
        [&]
        {
            std::vector< std::vector< double > > meshes;
            for ( const auto& surface : extract_isosurfaces( grid, isovalues ) )
            {
                meshes.push_back( coordinates( *surface ) );
            }
            return meshes;
        } );
    EXPECT_EQ( one, all );
    ASSERT_EQ( all.size(), isovalues.size() );
    for ( std::size_t i = 0; i < isovalues.size(); ++i )
    {
        EXPECT_EQ(
            all[i], coordinates( *extract_isosurface( grid, isovalues[i] ) ) );
    }
}

// A plane f = z at a level of grid vertices (values equal to the isovalue
// everywhere on it) and between levels.
TEST( IsosurfaceExtraction, PlaneIsTheFullCrossSectionFacingUp )
{
    // f = z on 8 cells of 0.25 per axis. Isovalue 0.25 lies exactly on vertex level 5 (-1 + 5 ×
    // 0.25), while 0.3 lies between levels 5 and 6.
    constexpr index_t NB_CELLS = 8;
    const auto grid = sampled_grid< 3 >(
        NB_CELLS, []( const Point< 3 >& point ) { return point.value( 2 ); } );
    for ( const auto isovalue : { 0.25, 0.3 } )
    {
        SCOPED_TRACE( isovalue );
        const auto surface = extract_isosurface( grid, isovalue );
        double area { 0 };
        for ( index_t t = 0; t < surface->nb_polygons(); ++t )
        {
            const auto normal = surface->polygon_normal( t );
            ASSERT_TRUE( normal.has_value() );
            ASSERT_NEAR( normal->value( 2 ), 1., 1e-12 );
            area += surface->polygon_area( t );
        }
        // Either level cuts the whole box cross-section [-1, 1]², of area 4, and every normal must
        // point along +z, where f increases.
        EXPECT_NEAR( area, 4., 1e-12 );
        expect_distinct_points( *surface );
        if ( isovalue == 0.25 )
        {
            // The vertices of the level, the faces of the cells below it.
            EXPECT_EQ(
                surface->nb_vertices(), ( NB_CELLS + 1 ) * ( NB_CELLS + 1 ) );
            // 8 × 8 = 64 cell faces of two triangles each give 128 triangles, and the 9 × 9 = 81
            // level vertices are each used once.
            EXPECT_EQ( surface->nb_polygons(), 2 * NB_CELLS * NB_CELLS );
        }
    }
}

TEST( IsosurfaceExtraction, CircleLineIsClosedCounterclockwise )
{
    const auto grid = sampled_grid< 2 >( 64,
        []( const Point< 2 >& point )
        { return distance_to_origin( point ) - RADIUS; } );
    const auto curve = extract_isoline( grid, 0. );
    ASSERT_GT( curve->nb_edges(), 0u );
    // Exactly one outgoing and one incoming edge at every vertex means the curve is made of closed
    // loops with a consistent direction.
    std::vector< int > outgoing( curve->nb_vertices(), 0 );
    std::vector< int > incoming( curve->nb_vertices(), 0 );
    double length { 0 };
    double signed_area { 0 };
    for ( index_t e = 0; e < curve->nb_edges(); ++e )
    {
        const auto from = curve->edge_vertex( { e, 0 } );
        const auto to = curve->edge_vertex( { e, 1 } );
        ++outgoing[from];
        ++incoming[to];
        length += curve->edge_length( e );
        // Shoelace term (x_from y_to − x_to y_from) / 2. The sum is positive for counterclockwise
        // loops and approaches πR² for the circle.
        signed_area
            += ( curve->point( from ).value( 0 ) * curve->point( to ).value( 1 )
                   - curve->point( to ).value( 0 )
                       * curve->point( from ).value( 1 ) )
            / 2.;
    }
    for ( index_t v = 0; v < curve->nb_vertices(); ++v )
    {
        ASSERT_EQ( outgoing[v], 1 ) << "vertex " << v;
        ASSERT_EQ( incoming[v], 1 ) << "vertex " << v;
        ASSERT_NEAR( distance_to_origin( curve->point( v ) ), RADIUS, 1e-3 );
    }
    expect_distinct_points( *curve );
    EXPECT_NEAR( length, 2. * PI * RADIUS, 0.01 * 2. * PI * RADIUS );
    EXPECT_NEAR(
        signed_area, PI * RADIUS * RADIUS, 0.01 * PI * RADIUS * RADIUS );
}

// Layer f = z - h, h = 0.4 below the fault's plane and 0.6 above it, the
// ghost nodes carrying the function of the side they stand for.
TEST( IsosurfaceExtraction, FaultedLayerIsCutAtTheFaultEachSideAtItsHeight )
{
    // Unit cube with 16 cells of 1/16 per axis, cut by the plane through (0.5, 0.5, 0.5) with
    // normal (1, 0, 0.4). Since f = z − HEIGHTS[side], the zero surface is z = 0.4 on side 0 and z
    // = 0.6 on side 1.
    constexpr std::array< double, 2 > HEIGHTS { 0.4, 0.6 };
    PlanarFaultCutGrid< 3 > grid { Point< 3 > {}, { 16, 16, 16 },
        { 1. / 16, 1. / 16, 1. / 16 },
        PlanarFault< 3 > { Point< 3 > { { 0.5, 0.5, 0.5 } },
            Vector< 3 > { { 1., 0., 0.4 } } } };
    const auto layer = [&]( const Point< 3 >& point, index_t side )
    { return point.value( 2 ) - HEIGHTS[side]; };
    grid.set_node_values_attribute_name( "f" );
    // The base class count bounds the regular nodes. Nodes from there up to grid.nb_value_nodes()
    // are treated as ghosts and mapped to their vertex through the ghost lookup.
    const auto nb_regular = grid.ComputationGrid< 3 >::nb_value_nodes();
    for ( index_t node = 0; node < grid.nb_value_nodes(); ++node )
    {
        const bool ghost = node >= nb_regular;
        const auto point = grid.grid_point( ghost
                ? grid.grid_vertex_indices_from_ghost_node( node )
                : grid.grid_vertex_indices_from_value_node( node ) );
        const auto side = grid.side( point );
        // 1 - side swaps 0 and 1, so a ghost receives the height of the side opposite its vertex's
        // position.
        grid.set_node_value( node, layer( point, ghost ? 1 - side : side ) );
    }

    const auto surface = extract_isosurface( grid, 0. );
    std::array< double, 2 > areas {};
    for ( index_t t = 0; t < surface->nb_polygons(); ++t )
    {
        // Each triangle is classed by the side of its barycenter. Because f is linear in z, every
        // vertex must sit at that side's height to 1e-12.
        const auto side = grid.side( surface->polygon_barycenter( t ) );
        for ( local_index_t v = 0; v < 3; ++v )
        {
            ASSERT_NEAR( surface->point( surface->polygon_vertex( { t, v } ) )
                             .value( 2 ),
                HEIGHTS[side], 1e-12 )
                << "triangle " << t;
        }
        areas[side] += surface->polygon_area( t );
    }
    // Each side covers the part of the unit square on its side of the
    // fault's trace at its height: x < 0.54 below, x >= 0.46 above.
    EXPECT_NEAR( areas[0], 0.54, 0.25 / 16 );
    EXPECT_NEAR( areas[1], 0.54, 0.25 / 16 );
}

TEST( IsosurfaceExtraction, InactiveCellsGiveNoTriangles )
{
    // 24 cells of 1/12 per axis. Cells whose centre has x > 0.25 are inactivated, which cuts
    // through the sphere of radius about 0.78, so the remaining surface must have border edges.
    auto grid = sphere_grid( 24 );
    ComputationGrid< 3 >::CellsSet right_half;
    for ( index_t cell = 0; cell < grid.nb_cells(); ++cell )
    {
        const auto indices = grid.cell_indices( cell );
        if ( grid.cell_barycenter( indices ).value( 0 ) > 0.25 )
        {
            right_half.insert( indices );
        }
    }
    grid.set_inactive_cells( right_half );
    const auto surface = extract_isosurface( grid, 0. );
    ASSERT_GT( surface->nb_polygons(), 0u );
    bool open { false };
    for ( index_t t = 0; t < surface->nb_polygons(); ++t )
    {
        // A barycenter on a shared face can touch several cells, and at least one of them must be
        // active.
        const auto cells = grid.cells( surface->polygon_barycenter( t ) );
        ASSERT_TRUE( std::any_of( cells.begin(), cells.end(),
            [&]( const auto& cell ) { return grid.is_cell_active( cell ); } ) )
            << "triangle " << t;
        for ( local_index_t e = 0; e < 3; ++e )
        {
            open |= surface->is_edge_on_border( { t, e } );
        }
    }
    EXPECT_TRUE( open );
}

TEST( IsosurfaceExtraction, NothingToExtract )
{
    // On 8 cells the centre is vertex 4. The values range from -RADIUS at the centre up to √3 −
    // RADIUS ≈ 0.95, so the isovalues 2 and -RADIUS − 0.01 are never reached, and NaN equals no
    // value.
    const auto grid = sphere_grid( 8 );
    for ( const auto isovalue :
        { 2., -RADIUS - 0.01, std::numeric_limits< double >::quiet_NaN() } )
    {
        SCOPED_TRACE( isovalue );
        const auto surface = extract_isosurface( grid, isovalue );
        EXPECT_EQ( surface->nb_vertices(), 0u );
        EXPECT_EQ( surface->nb_polygons(), 0u );
    }
    // A grid on which no node value was ever set: extraction must throw with exactly this message.
    const ComputationGrid< 2 > no_values { Point< 2 > {}, { 2, 2 },
        { 1., 1. } };
    EXPECT_EQ( quarn::test::exception_message(
                   [&] { std::ignore = extract_isoline( no_values, 0. ); } ),
        "[extract_isoline] No node value has been set or computed on the "
        "computation grid." );
}

TEST( IsosurfaceExtraction, MeshesAreWrittenAsVtkPolygonalData )
{
    const quarn::test::ScratchDirectory directory;
    const auto surface = extract_isosurface( sphere_grid( 16 ), 0. );
    // Circles at distances 0.3 and 0.6; only the second is written out.
    const auto curves
        = extract_isolines( sampled_grid< 2 >( 16,
                                []( const Point< 2 >& point )
                                { return distance_to_origin( point ); } ),
            std::vector< double > { 0.3, 0.6 } );
    quarn::save_surface_mesh_vtp( *surface, directory.file( "sphere.vtp" ) );
    quarn::save_edged_curve_vtp( *curves[1], directory.file( "circle.vtp" ) );

    // Each file is read back, and its piece counts must match the counts of the mesh written to
    // it.
    const auto sphere = quarn::test::read_vtk( directory.file( "sphere.vtp" ) );
    ASSERT_TRUE( sphere.well_formed );
    EXPECT_EQ( sphere.piece.at( "NumberOfPoints" ),
        std::to_string( surface->nb_vertices() ) );
    EXPECT_EQ( sphere.piece.at( "NumberOfPolys" ),
        std::to_string( surface->nb_polygons() ) );
    const auto circle = quarn::test::read_vtk( directory.file( "circle.vtp" ) );
    ASSERT_TRUE( circle.well_formed );
    EXPECT_EQ( circle.piece.at( "NumberOfLines" ),
        std::to_string( curves[1]->nb_edges() ) );
    // The circle of radius 0.6 is twice as long as the one of radius 0.3, so at the same cell size
    // it crosses more cells and gets more edges.
    EXPECT_GT( curves[1]->nb_edges(), curves[0]->nb_edges() );
}
