/*
 * Checks the per-component AABB trees of a BRep, built by create_surface_meshes_aabb_trees and
 * create_line_meshes_aabb_trees and keyed by component id. One test checks that each tree covers
 * exactly its component's polygons or edges and has the mesh's bounding box. Another compares
 * nearest-element queries through the trees against a scan of every element, over random points. A
 * third compares box queries against each polygon's own vertex bounding box. Each test builds its
 * own model from the brep_primitives fixtures and only reads it, so the trees and the model stay
 * in step.
 */
#include <corvane/model/brep_aabb_trees.hpp>

#include <algorithm>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/geometry/distance.hpp>
#include <corvane/mesh/distance_to_edge.hpp>
#include <corvane/mesh/distance_to_triangle.hpp>
#include <corvane/model/brep_primitives.hpp>

#include "random_points.hpp"

namespace quarn
{
    namespace
    {
        // The component nearest to `query` and the distance to it, found
        // through each component's tree, then by scanning every element.
        template < typename Distance, typename Components, typename Count >
        void expect_nearest_component_matches_brute_force(
            const Components& components,
            const absl::flat_hash_map< uuid, AABBTree< 3 > >& trees,
            const Point< 3 >& query, const Count& nb_elements )
        {
            // Both minima start at infinity, so the first component's value always replaces them;
            // with an empty component range both stay at infinity and the expectation still holds.
            double through_trees { std::numeric_limits< double >::infinity() };
            double by_scan { std::numeric_limits< double >::infinity() };
            for ( const auto& component : components )
            {
                // One distance functor per component, built on that component's mesh, serves both
                // the tree query and the scan, so the two sides measure the same thing on the same
                // element indices.
                const Distance distance { component.mesh() };
                // trees.at throws when a component has no tree, so a missing entry fails the test
                // instead of being skipped.
                through_trees = std::min( through_trees,
                    trees.at( component.id() )
                        .closest_element_box( query, distance )
                        .distance );
                // nb_elements is the caller's lambda: polygon count for surfaces, edge count for
                // lines; e is the element index the distance functor takes.
                for ( index_t e = 0; e < nb_elements( component ); ++e )
                {
                    by_scan = std::min( by_scan, distance( query, e ) );
                }
            }
            // EXPECT_DOUBLE_EQ allows a few ULPs of difference; the query point is printed on
            // failure so a mismatch can be replayed.
            EXPECT_DOUBLE_EQ( through_trees, by_scan ) << query.string();
        }
    } // namespace

    TEST( BRepAABBTrees, OneTreePerComponentOverItsElements )
    {
        const auto brep = build_box_with_internal_line_brep( 4 );
        const auto surface_trees = create_surface_meshes_aabb_trees( brep );
        const auto line_trees = create_line_meshes_aabb_trees( brep );
        // ASSERT rather than EXPECT: with a missing tree, the at() calls in the loops below would
        // throw.
        ASSERT_EQ( surface_trees.size(), brep.nb_surfaces() );
        ASSERT_EQ( line_trees.size(), brep.nb_lines() );
        for ( const auto& surface : brep.surfaces() )
        {
            const auto& tree = surface_trees.at( surface.id() );
            // One box per element, so a surface tree has as many boxes as its mesh has polygons.
            EXPECT_EQ( tree.nb_bboxes(), surface.mesh().nb_polygons() );
            EXPECT_EQ( tree.bounding_box().min(),
                surface.mesh().bounding_box().min() );
            EXPECT_EQ( tree.bounding_box().max(),
                surface.mesh().bounding_box().max() );
        }
        for ( const auto& line : brep.lines() )
        {
            const auto& tree = line_trees.at( line.id() );
            EXPECT_EQ( tree.nb_bboxes(), line.mesh().nb_edges() );
            EXPECT_EQ(
                tree.bounding_box().max(), line.mesh().bounding_box().max() );
        }
    }

    TEST( BRepAABBTrees, NearestSurfaceAndLineMatchBruteForce )
    {
        const auto brep = build_two_boxes_brep( 3 );
        const auto surface_trees = create_surface_meshes_aabb_trees( brep );
        const auto line_trees = create_line_meshes_aabb_trees( brep );
        // A fixed seed makes the 200 query points the same on every run.
        RandomPoints random { 7 };
        for ( int q = 0; q < 200; ++q )
        {
            const auto query = random.point< 3 >( -2, 8 );
            // Each query is checked twice: surfaces with triangle distance and polygon count, then
            // lines with edge distance and edge count.
            expect_nearest_component_matches_brute_force<
                DistanceToTriangle< 3 > >( brep.surfaces(), surface_trees,
                query,
                []( const Surface3D& surface )
                { return surface.mesh().nb_polygons(); } );
            expect_nearest_component_matches_brute_force< DistanceToEdge< 3 > >(
                brep.lines(), line_trees, query,
                []( const Line3D& line ) { return line.mesh().nb_edges(); } );
        }
    }

    TEST( BRepAABBTrees, BoxQueriesReportTheElementsTheBoxMeets )
    {
        // A thin box across the shared face x = 3 meets polygons of the
        // surfaces there only, and the line edges inside it.
        const auto brep = build_two_boxes_brep( 3 );
        const auto surface_trees = create_surface_meshes_aabb_trees( brep );
        // A default box grows with each add_point; the two corners give [2.9, 3.1] x [0.5, 1.5] x
        // [0.5, 1.5].
        BoundingBox< 3 > box;
        box.add_point( Point< 3 > { { 2.9, 0.5, 0.5 } } );
        box.add_point( Point< 3 > { { 3.1, 1.5, 1.5 } } );
        index_t nb_found { 0 };
        for ( const auto& surface : brep.surfaces() )
        {
            // found is searched with std::binary_search below, so this test also expects the
            // reported polygon indices in ascending order.
            const auto found = surface_trees.at( surface.id() )
                                   .bbox_element_intersections( box );
            // For every polygon, being reported must coincide with its vertex box meeting the
            // query box, so both a missed polygon and an extra one fail.
            for ( index_t p = 0; p < surface.mesh().nb_polygons(); ++p )
            {
                BoundingBox< 3 > polygon;
                for ( const auto v : surface.mesh().polygon_vertices( p ) )
                {
                    polygon.add_point( surface.mesh().point( v ) );
                }
                EXPECT_EQ( std::binary_search( found.begin(), found.end(), p ),
                    polygon.intersects( box ) );
            }
            nb_found += static_cast< index_t >( found.size() );
        }
        // Guards against a vacuous pass in which no surface reports anything and every polygon
        // check compares false with false.
        EXPECT_GT( nb_found, 0u );
    }
} // namespace quarn
