/*
 * Checks quarn::AABBTree against brute-force loops over the same boxes. It covers box queries
 * through both the vector result and the callback, self-intersection pairs under epsilon contact,
 * and the closest element under a caller-supplied distance. Inputs mix touching, near-touching,
 * duplicated and empty boxes. Further tests cover empty and single-box trees, an exception thrown
 * from the self-intersection callback, and moves.
 */
#include <corvane/geometry/aabb_tree.hpp>

#include <corvane/geometry/distance.hpp>
#include <corvane/geometry/triangle.hpp>

#include "box_of.hpp"
#include "geometry_printers.hpp"
#include "random_points.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace
{
    using quarn::AABBTree;
    using quarn::BoundingBox;
    using quarn::index_t;
    using quarn::Point;
    using quarn::test::box_of;

    // Boxes on a lattice of step 0.25, so that many only touch or come
    // within GLOBAL_EPSILON, plus exact copies and a few empty boxes.
    template < index_t dimension >
    std::vector< BoundingBox< dimension > > lattice_boxes(
        quarn::RandomPoints& random, index_t count )
    {
        // Rounds each coordinate to the nearest multiple of 0.25: for example, 3.38 * 4 = 13.52
        // rounds to 14, which gives 3.5.
        const auto snap = []( Point< dimension > point )
        {
            for ( quarn::local_index_t axis = 0; axis < dimension; axis++ )
            {
                point.set_value(
                    axis, std::round( point.value( axis ) * 4 ) / 4 );
            }
            return point;
        };
        std::vector< BoundingBox< dimension > > boxes;
        for ( index_t i = 0; i < count; i++ )
        {
            // The order of the checks matters: index 0 is a multiple of both 97 and 31, and taking
            // the empty-box branch first ensures boxes is non-empty before any copy is made.
            if ( i % 97 == 0 )
            {
                boxes.emplace_back();
                continue;
            }
            // Makes an exact copy of a box already built, chosen by random.index( i ), so
            // duplicate boxes appear in the input.
            if ( i % 31 == 0 )
            {
                boxes.push_back( boxes[random.index( i )] );
                continue;
            }
            // Corners lie on the lattice in [0, 12] and extents in [0, 1] per axis; a zero extent
            // gives a flat box that is still not empty.
            const auto min = snap( random.point< dimension >( 0, 12 ) );
            auto max = min + snap( random.point< dimension >( 0, 1 ) );
            if ( i % 11 == 0 )
            {
                // Apart from a lattice neighbour by less than the epsilon.
                for ( quarn::local_index_t axis = 0; axis < dimension; axis++ )
                {
                    max.set_value( axis, max.value( axis ) - 1e-7 );
                }
            }
            boxes.push_back( box_of( min, max ) );
        }
        return boxes;
    }

    template < index_t dimension >
    void check_box_queries( unsigned seed )
    {
        quarn::RandomPoints random { seed };
        const auto boxes = lattice_boxes< dimension >( random, 5000 );
        const AABBTree< dimension > tree { boxes };
        ASSERT_EQ( tree.nb_bboxes(), boxes.size() );
        BoundingBox< dimension > all;
        for ( const auto& box : boxes )
        {
            all.add_box( box );
        }
        // The tree's overall box must equal the union of all inputs, which the empty inputs do not
        // change.
        EXPECT_EQ( tree.bounding_box().min(), all.min() );
        EXPECT_EQ( tree.bounding_box().max(), all.max() );

        for ( int query = 0; query < 200; query++ )
        {
            // Query boxes start from -1, so some stick out of the populated region [0, 13], and
            // their extents go up to 2 per axis.
            const auto min = random.point< dimension >( -1, 12 );
            const auto box
                = box_of( min, min + random.point< dimension >( 0, 2 ) );
            // Built in increasing index order, so bbox_element_intersections is expected to return
            // sorted indices.
            std::vector< index_t > expected;
            for ( index_t i = 0; i < boxes.size(); i++ )
            {
                // Plain intersects, with no epsilon, is the reference for box queries.
                if ( boxes[i].intersects( box ) )
                {
                    expected.push_back( i );
                }
            }
            EXPECT_EQ( tree.bbox_element_intersections( box ), expected );
            std::vector< index_t > called;
            tree.compute_bbox_element_bbox_intersections( box,
                [&called]( index_t element ) { called.push_back( element ); } );
            // This test does not fix the callback order, so only the set of elements is compared.
            std::sort( called.begin(), called.end() );
            EXPECT_EQ( called, expected );
        }
    }

    TEST( AABBTree, BoxQueriesMatchBruteForce )
    {
        check_box_queries< 3 >( 61 );
        check_box_queries< 2 >( 62 );
    }

    template < index_t dimension >
    void check_self_intersections( unsigned seed )
    {
        quarn::RandomPoints random { seed };
        const auto boxes = lattice_boxes< dimension >( random, 6000 );
        const AABBTree< dimension > tree { boxes };
        std::vector< std::pair< index_t, index_t > > reported;
        // The mutex guards reported, so the test does not assume the callback runs on a single
        // thread.
        std::mutex lock;
        tree.compute_self_element_bbox_intersections(
            [&]( index_t element0, index_t element1 )
            {
                const std::lock_guard< std::mutex > guard { lock };
                reported.emplace_back( element0, element1 );
            } );
        std::vector< std::pair< index_t, index_t > > expected;
        for ( index_t i = 0; i < boxes.size(); i++ )
        {
            // Starting j at i + 1 lists each unordered pair once, with the lower index first, and
            // never pairs a box with itself.
            for ( index_t j = i + 1; j < boxes.size(); j++ )
            {
                // Epsilon contact is the reference here, so the 1e-7 gaps from lattice_boxes count
                // as pairs, while empty boxes never do.
                if ( boxes[i].epsilon_intersects( boxes[j] ) )
                {
                    expected.emplace_back( i, j );
                }
            }
        }
        // Sorting removes any dependence on callback order; a repeated or reversed pair would then
        // show up as a mismatch.
        std::sort( reported.begin(), reported.end() );
        // Sorted and equal: each pair once, in increasing element order.
        EXPECT_EQ( reported, expected );
        // Guards against a vacuous pass: the lattice must produce more pairs than boxes.
        EXPECT_GT( expected.size(), boxes.size() );
    }

    TEST( AABBTree, SelfIntersectionsReportEachPairOnce )
    {
        check_self_intersections< 3 >( 63 );
        check_self_intersections< 2 >( 64 );
    }

    TEST( AABBTree, ClosestElementMatchesBruteForce )
    {
        quarn::RandomPoints random { 65 };
        std::vector< quarn::Triangle< 3 > > triangles;
        std::vector< BoundingBox< 3 > > boxes;
        // Each triangle's vertices lie within 0.5 per axis of a centre in [0, 10]^3, so many
        // bounding boxes overlap.
        for ( int i = 0; i < 2000; i++ )
        {
            const auto center = random.point< 3 >( 0, 10 );
            triangles.emplace_back( center + random.point< 3 >( -0.5, 0.5 ),
                center + random.point< 3 >( -0.5, 0.5 ),
                center + random.point< 3 >( -0.5, 0.5 ) );
            // Copies: equal distances must go to the lower index.
            if ( i % 10 == 9 )
            {
                // The copy is appended, so it always has a higher index than the triangle it
                // repeats.
                triangles.push_back( triangles[random.index( i )] );
            }
        }
        for ( const auto& triangle : triangles )
        {
            boxes.push_back( triangle.bounding_box() );
        }
        const AABBTree< 3 > tree { boxes };
        const auto distance
            = [&triangles]( const Point< 3 >& point, index_t element )
        { return quarn::point_triangle_distance( point, triangles[element] ); };
        for ( int query = 0; query < 300; query++ )
        {
            const auto point = random.point< 3 >( -2, 12 );
            index_t best = quarn::NO_ID;
            double best_distance = std::numeric_limits< double >::infinity();
            for ( index_t i = 0; i < triangles.size(); i++ )
            {
                const auto value = distance( point, i );
                // Strict less-than keeps the first index on ties, so the lower-indexed copy wins,
                // and the tree must match it.
                if ( value < best_distance )
                {
                    best = i;
                    best_distance = value;
                }
            }
            const auto closest = tree.closest_element_box( point, distance );
            EXPECT_EQ( closest.element, best );
            EXPECT_EQ( closest.distance, best_distance );
        }
    }

    TEST( AABBTree, EmptyAndSingleBoxTrees )
    {
        // Throws if it is ever called, which proves that a query measures no element when there
        // are no element boxes or all of them are empty.
        const auto never = []( const Point< 3 >&, index_t ) -> double
        { throw std::logic_error { "no element to measure" }; };
        const AABBTree< 3 > empty;
        EXPECT_EQ( empty.nb_bboxes(), 0 );
        EXPECT_TRUE( empty.bounding_box().is_empty() );
        EXPECT_EQ( empty.closest_element_box( Point< 3 > {}, never ).element,
            quarn::NO_ID );
        const auto everything = box_of( Point< 3 > { { -1e9, -1e9, -1e9 } },
            Point< 3 > { { 1e9, 1e9, 1e9 } } );
        EXPECT_TRUE( empty.bbox_element_intersections( everything ).empty() );
        // Built from an empty vector rather than default-constructed; any reported pair would hit
        // FAIL inside the callback.
        const AABBTree< 3 > also_empty { std::vector< BoundingBox< 3 > > {} };
        also_empty.compute_self_element_bbox_intersections(
            []( index_t, index_t ) { FAIL(); } );

        const AABBTree< 3 > single { std::vector< BoundingBox< 3 > > {
            box_of( Point< 3 > {}, Point< 3 > { { 1, 1, 1 } } ) } };
        // A single box has no partner, and a box is never paired with itself.
        single.compute_self_element_bbox_intersections(
            []( index_t, index_t ) { FAIL(); } );
        const auto closest
            = single.closest_element_box( Point< 3 > { { 3, 0, 0 } },
                []( const Point< 3 >&, index_t ) { return 2.5; } );
        EXPECT_EQ( closest.element, 0 );
        EXPECT_EQ( closest.distance, 2.5 );
        EXPECT_EQ( single.bbox_element_intersections( everything ),
            std::vector< index_t > { 0 } );

        // Empty element boxes are skipped, never measured.
        const AABBTree< 3 > hollow { std::vector< BoundingBox< 3 > > {
            BoundingBox< 3 > {}, BoundingBox< 3 > {} } };
        EXPECT_EQ( hollow.closest_element_box( Point< 3 > {}, never ).element,
            quarn::NO_ID );
    }

    TEST( AABBTree, ExceptionFromTheSelfIntersectionCallbackReachesTheCaller )
    {
        // Box i spans [0.5 i, 0.5 i + 1] along x, so it overlaps box i + 1 and touches box i + 2
        // at a face, which gives thousands of pairs.
        std::vector< BoundingBox< 3 > > boxes;
        for ( int i = 0; i < 10000; i++ )
        {
            const Point< 3 > corner { { i * 0.5, 0, 0 } };
            boxes.push_back(
                box_of( corner, corner + Point< 3 > { { 1, 1, 1 } } ) );
        }
        const AABBTree< 3 > tree { boxes };
        EXPECT_THROW( tree.compute_self_element_bbox_intersections(
                          []( index_t element0, index_t )
                          {
                              // Throws on a pair whose first element is 5000; the same
                              // runtime_error type must come out of
                              // compute_self_element_bbox_intersections.
                              if ( element0 == 5000 )
                              {
                                  throw std::runtime_error { "stop" };
                              }
                          } ),
            std::runtime_error );
    }

    TEST( AABBTree, MovedTreeKeepsItsBoxes )
    {
        AABBTree< 2 > first { std::vector< BoundingBox< 2 > > {
            box_of( Point< 2 > {}, Point< 2 > { { 1, 1 } } ),
            box_of( Point< 2 > { { 2, 2 } }, Point< 2 > { { 3, 3 } } ) } };
        // The moved-to tree must keep the boxes: the query from (2.5, 2.5) to (4, 4) meets only
        // box 1, which spans (2, 2) to (3, 3).
        AABBTree< 2 > second { std::move( first ) };
        EXPECT_EQ( second.bbox_element_intersections( box_of(
                       Point< 2 > { { 2.5, 2.5 } }, Point< 2 > { { 4, 4 } } ) ),
            std::vector< index_t > { 1 } );
        first = std::move( second );
        EXPECT_EQ( first.nb_bboxes(), 2 );
    }
} // namespace
