/*
 * Tests create_aabb_tree for tetrahedral solids, triangulated and polygonal surfaces, and edged
 * curves, together with the DistanceToTetrahedron, DistanceToTriangle and DistanceToEdge functors.
 * The main check compares the tree with a scan of every element on 300 random points per mesh: the
 * tree's bounding box, the nearest element with its distance, and the list of elements whose boxes
 * meet a random box. Other tests use known answers: distances to a box filled with tetrahedra,
 * points over or beside planar polygons, empty meshes that return NO_ID, and 2D meshes.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/geometry/distance.hpp>
#include <corvane/mesh/distance_to_edge.hpp>
#include <corvane/mesh/distance_to_tetrahedron.hpp>
#include <corvane/mesh/distance_to_triangle.hpp>
#include <corvane/mesh/edged_curve_builder.hpp>
#include <corvane/mesh/mesh_aabb_trees.hpp>
#include <corvane/mesh/polygonal_surface_builder.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>

#include "random_points.hpp"
#include "solid_fixtures.hpp"

namespace quarn
{
    namespace
    {
        // A wavy height field over [0, n]^2 cut into triangles, so that
        // nearest triangles are not all coplanar.
        std::unique_ptr< TriangulatedSurface< 3 > > wavy_surface( index_t n )
        {
            // The surface holds (n + 1)^2 vertices over the integer lattice, at heights 0.5 sin(i
            // + 0.7 j).
            auto surface = TriangulatedSurface< 3 >::create();
            auto builder = TriangulatedSurfaceBuilder< 3 >::create( *surface );
            for ( index_t j = 0; j <= n; ++j )
            {
                for ( index_t i = 0; i <= n; ++i )
                {
                    builder->create_point( Point< 3 > { { double( i ),
                        double( j ), 0.5 * std::sin( i + 0.7 * j ) } } );
                }
            }
            // Numbers lattice vertices row by row with i fastest. For example, with n = 6, (2, 1)
            // maps to vertex 9.
            const auto v
                = [n]( index_t i, index_t j ) { return i + ( n + 1 ) * j; };
            for ( index_t j = 0; j < n; ++j )
            {
                for ( index_t i = 0; i < n; ++i )
                {
                    // Each lattice square is split along its diagonal from (i, j) to (i + 1, j +
                    // 1), giving 2 n^2 triangles.
                    builder->create_triangle(
                        { v( i, j ), v( i + 1, j ), v( i + 1, j + 1 ) } );
                    builder->create_triangle(
                        { v( i, j ), v( i + 1, j + 1 ), v( i, j + 1 ) } );
                }
            }
            return surface;
        }

        // In the plane z = 0: the unit square as one quadrangle and a
        // convex pentagon beside it, sharing the edge x = 1.
        std::unique_ptr< PolygonalSurface< 3 > > square_and_pentagon()
        {
            auto surface = PolygonalSurface< 3 >::create();
            auto builder = PolygonalSurfaceBuilder< 3 >::create( *surface );
            // Points 0-3 are the square's corners, and 4-6 are the pentagon's points right of x =
            // 1.
            for ( const auto& [x, y] :
                std::vector< std::array< double, 2 > > { { 0, 0 }, { 1, 0 },
                    { 1, 1 }, { 0, 1 }, { 2, 0 }, { 2.5, 0.5 }, { 2, 1 } } )
            {
                builder->create_point( Point< 3 > { { x, y, 0 } } );
            }
            builder->create_polygon( std::vector< index_t > { 0, 1, 2, 3 } );
            // The pentagon runs (1, 0), (2, 0), (2.5, 0.5), (2, 1), (1, 1), so its tip is at (2.5,
            // 0.5).
            builder->create_polygon( std::vector< index_t > { 1, 4, 5, 6, 2 } );
            return surface;
        }

        std::unique_ptr< EdgedCurve< 3 > > helix( index_t nb_edges )
        {
            auto curve = EdgedCurve< 3 >::create();
            auto builder = EdgedCurveBuilder< 3 >::create( *curve );
            for ( index_t v = 0; v <= nb_edges; ++v )
            {
                // Each vertex turns 0.4 radians around the z axis and rises 0.1.
                const auto angle = 0.4 * v;
                builder->create_point( Point< 3 > {
                    { std::cos( angle ), std::sin( angle ), 0.1 * v } } );
                if ( v > 0 )
                {
                    builder->create_edge( v - 1, v );
                }
            }
            return curve;
        }

        // Nearest-element queries of the tree against a scan of every
        // element, with the element boxes computed here independently.
        void expect_matches_brute_force( const AABBTree< 3 >& tree,
            index_t nb_elements,
            const std::function< double( const Point< 3 >&, index_t ) >&
                distance,
            const std::function< BoundingBox< 3 >( index_t ) >& element_box,
            const BoundingBox< 3 >& sampling, unsigned seed )
        {
            // The tree must hold exactly one box per element.
            ASSERT_EQ( tree.nb_bboxes(), nb_elements );
            // The union of the independently computed element boxes must equal the tree's box
            // exactly.
            BoundingBox< 3 > all;
            for ( index_t e = 0; e < nb_elements; ++e )
            {
                all.add_box( element_box( e ) );
            }
            EXPECT_EQ( tree.bounding_box().min(), all.min() );
            EXPECT_EQ( tree.bounding_box().max(), all.max() );

            RandomPoints random { seed };
            // Only axis 0 bounds are read and used for all three coordinates, so the sampling box
            // must be a cube, as cube() builds.
            const auto low = sampling.min().value( 0 );
            const auto high = sampling.max().value( 0 );
            for ( int q = 0; q < 300; ++q )
            {
                const auto query = random.point< 3 >( low, high );
                auto best = std::numeric_limits< double >::infinity();
                for ( index_t e = 0; e < nb_elements; ++e )
                {
                    best = std::min( best, distance( query, e ) );
                }
                // The tree takes a distance from a point to an element index. The lambda forwards
                // to the std::function.
                const auto found = tree.closest_element_box( query,
                    [&distance]( const Point< 3 >& p, index_t e )
                    { return distance( p, e ); } );
                ASSERT_NE( found.element, NO_ID );
                // Ties may return a different element than the scan, so distances are compared
                // instead of indices. The next line then checks that the returned element really
                // is at that distance.
                EXPECT_DOUBLE_EQ( found.distance, best ) << query.string();
                EXPECT_DOUBLE_EQ( distance( query, found.element ), best );

                // The query and a second random point span the box for the intersection query.
                BoundingBox< 3 > box;
                box.add_point( query );
                box.add_point( random.point< 3 >( low, high ) );
                std::vector< index_t > expected;
                for ( index_t e = 0; e < nb_elements; ++e )
                {
                    if ( element_box( e ).intersects( box ) )
                    {
                        expected.push_back( e );
                    }
                }
                // Vector equality requires the tree to list intersecting elements in ascending
                // index order, each once.
                EXPECT_EQ( tree.bbox_element_intersections( box ), expected );
            }
        }

        BoundingBox< 3 > cube( double low, double high )
        {
            BoundingBox< 3 > box;
            box.add_point( Point< 3 > { { low, low, low } } );
            box.add_point( Point< 3 > { { high, high, high } } );
            return box;
        }
    } // namespace

    TEST( MeshAABBTrees, SolidTreeAndTetrahedronDistanceMatchBruteForce )
    {
        const auto solid = test::box_of_tetrahedra( { 3, 2, 4 } );
        const DistanceToTetrahedron distance { *solid };
        // The sampling cube from -2 to 6 surrounds the [0, 3] x [0, 2] x [0, 4] block, so queries
        // fall inside and outside it. The seeds 11, 12 and 13 differ per mesh.
        expect_matches_brute_force(
            create_aabb_tree( *solid ), solid->nb_polyhedra(), distance,
            [&solid]( index_t t )
            {
                BoundingBox< 3 > box;
                for ( const auto v : solid->polyhedron_vertices( t ) )
                {
                    box.add_point( solid->point( v ) );
                }
                return box;
            },
            cube( -2, 6 ), 11 );
    }

    TEST( MeshAABBTrees, SurfaceTreeAndTriangleDistanceMatchBruteForce )
    {
        const auto surface = wavy_surface( 6 );
        const DistanceToTriangle< 3 > distance { *surface };
        expect_matches_brute_force(
            create_aabb_tree( *surface ), surface->nb_polygons(), distance,
            [&surface]( index_t t )
            { return surface->triangle( t ).bounding_box(); },
            cube( -2, 8 ), 12 );
    }

    TEST( MeshAABBTrees, CurveTreeAndEdgeDistanceMatchBruteForce )
    {
        const auto curve = helix( 40 );
        const DistanceToEdge< 3 > distance { *curve };
        expect_matches_brute_force(
            create_aabb_tree( *curve ), curve->nb_edges(), distance,
            [&curve]( index_t e )
            { return curve->segment( e ).bounding_box(); },
            cube( -2, 5 ), 13 );
    }

    TEST( MeshAABBTrees, TetrahedronDistanceIsTheDistanceToTheMeshedBox )
    {
        // The tetrahedra fill [0,3]x[0,2]x[0,4] exactly, so the nearest one
        // is at the distance from the point to that box: 0 inside.
        const auto solid = test::box_of_tetrahedra( { 3, 2, 4 } );
        const auto tree = create_aabb_tree( *solid );
        const DistanceToTetrahedron distance { *solid };
        const std::array< double, 3 > extent { 3, 2, 4 };
        RandomPoints random { 21 };
        for ( int q = 0; q < 500; ++q )
        {
            const auto query = random.point< 3 >( -1.5, 5.5 );
            double expected2 { 0 };
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                const auto c = query.value( axis );
                // The per-axis gap is 0 inside [0, extent], -c below and c - extent above. For
                // example, c = 4.5 on axis 0 gives a gap of 1.5.
                const auto gap = std::max( { 0., -c, c - extent[axis] } );
                expected2 += gap * gap;
            }
            const auto found = tree.closest_element_box( query, distance );
            EXPECT_NEAR( found.distance, std::sqrt( expected2 ), 1e-12 )
                << query.string();
            // Inside the block the distance must be exactly 0, both from the tree and from the
            // returned tetrahedron.
            if ( expected2 == 0 )
            {
                EXPECT_EQ( found.distance, 0. );
                EXPECT_EQ( point_tetrahedron_distance(
                               query, solid->tetrahedron( found.element ) ),
                    0. );
            }
        }
    }

    TEST( MeshAABBTrees, PolygonDistanceCoversTheWholeFan )
    {
        const auto surface = square_and_pentagon();
        const auto tree = create_aabb_tree( *surface );
        const DistanceToTriangle< 3 > distance { *surface };
        struct Case
        {
            Point< 3 > query;
            index_t polygon;
            double distance;
        };
        // Points above the last fan triangle of each polygon, and beside
        // the pentagon's tip in its plane.
        const std::vector< Case > cases {
            { Point< 3 > { { 0.1, 0.8, 0.5 } }, 0, 0.5 },
            { Point< 3 > { { 0.9, 0.2, -2 } }, 0, 2 },
            { Point< 3 > { { 1.1, 0.9, 0.25 } }, 1, 0.25 },
            { Point< 3 > { { 2.2, 0.5, -0.75 } }, 1, 0.75 },
            { Point< 3 > { { 3.5, 0.5, 0 } }, 1, 1 },
            { Point< 3 > { { -1, 0.5, 0 } }, 0, 1 },
        };
        for ( const auto& c : cases )
        {
            const auto found = tree.closest_element_box( c.query, distance );
            EXPECT_EQ( found.element, c.polygon ) << c.query.string();
            EXPECT_NEAR( found.distance, c.distance, 1e-12 )
                << c.query.string();
        }
    }

    TEST( MeshAABBTrees, EmptyMeshesGiveEmptyTrees )
    {
        // An empty mesh gives a tree with no boxes, and every nearest query returns NO_ID.
        const auto solid = TetrahedralSolid< 3 >::create();
        const auto surface = TriangulatedSurface< 3 >::create();
        const auto curve = EdgedCurve< 3 >::create();
        const Point< 3 > query { { 1, 2, 3 } };
        const auto solid_tree = create_aabb_tree( *solid );
        const auto surface_tree = create_aabb_tree( *surface );
        const auto curve_tree = create_aabb_tree( *curve );
        EXPECT_EQ( solid_tree.nb_bboxes(), 0u );
        EXPECT_EQ(
            solid_tree
                .closest_element_box( query, DistanceToTetrahedron { *solid } )
                .element,
            NO_ID );
        EXPECT_EQ( surface_tree
                       .closest_element_box(
                           query, DistanceToTriangle< 3 > { *surface } )
                       .element,
            NO_ID );
        EXPECT_EQ(
            curve_tree
                .closest_element_box( query, DistanceToEdge< 3 > { *curve } )
                .element,
            NO_ID );
    }

    TEST( MeshAABBTrees, PlaneSurfaceAndCurveTrees )
    {
        // The 2D instances: a square of two triangles and a polyline.
        auto surface = TriangulatedSurface< 2 >::create();
        auto builder = TriangulatedSurfaceBuilder< 2 >::create( *surface );
        for ( const auto& [x, y] : std::vector< std::array< double, 2 > > {
                  { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } } )
        {
            builder->create_point( Point< 2 > { { x, y } } );
        }
        // Triangle 1 holds the top side y = 1, so (0.2, 3) is 2 from it but about 2.15 from
        // triangle 0, whose nearest point is (1, 1).
        builder->create_triangle( { 0, 1, 2 } );
        builder->create_triangle( { 0, 2, 3 } );
        const auto tree = create_aabb_tree( *surface );
        const auto found = tree.closest_element_box(
            Point< 2 > { { 0.2, 3 } }, DistanceToTriangle< 2 > { *surface } );
        EXPECT_EQ( found.element, 1u );
        EXPECT_DOUBLE_EQ( found.distance, 2 );

        auto curve = EdgedCurve< 2 >::create();
        auto curve_builder = EdgedCurveBuilder< 2 >::create( *curve );
        curve_builder->create_point( Point< 2 > { { 0, 0 } } );
        curve_builder->create_point( Point< 2 > { { 4, 0 } } );
        curve_builder->create_point( Point< 2 > { { 4, 4 } } );
        // (5, 3) is 1 from edge 1 on x = 4, but √10 from edge 0, whose nearest point is (4, 0).
        curve_builder->create_edge( 0, 1 );
        curve_builder->create_edge( 1, 2 );
        const auto curve_found = create_aabb_tree( *curve ).closest_element_box(
            Point< 2 > { { 5, 3 } }, DistanceToEdge< 2 > { *curve } );
        EXPECT_EQ( curve_found.element, 1u );
        EXPECT_DOUBLE_EQ( curve_found.distance, 1 );
    }
} // namespace quarn
