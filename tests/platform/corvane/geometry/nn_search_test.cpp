/*
 * Checks NNSearch against brute-force scans of the same point list for nearest-neighbor, Euclidean
 * radius, frame (ellipsoid) neighbor and colocation queries. The generators make ties and
 * coincident points common: lattice_points snaps coordinates to a half-unit grid and repeats
 * earlier points, and clustered_points scatters near copies around centers in shuffled order.
 * brute_force_within returns indices sorted by distance, then by index. The results are compared
 * as whole vectors, so NNSearch must return neighbors in exactly that order. reference_colocation
 * replays the first-unique-point rule in input order, and the last tests cover an empty search and
 * moved objects.
 */
#include <corvane/geometry/nn_search.hpp>

#include <corvane/geometry/coordinate_system.hpp>
#include <corvane/geometry/point_point_distance.hpp>

#include "geometry_printers.hpp"
#include "random_points.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
    using quarn::Frame;
    using quarn::index_t;
    using quarn::NNSearch;
    using quarn::Point;
    using quarn::Vector;

    // Random points on a coarse lattice plus exact copies of some of them,
    // so that ties and coincident points are common.
    template < index_t dimension >
    std::vector< Point< dimension > > lattice_points(
        quarn::RandomPoints& random, index_t count )
    {
        std::vector< Point< dimension > > points;
        for ( index_t i = 0; i < count; i++ )
        {
            // From index 5 on, every fifth entry repeats a point already stored, so the input
            // holds exact duplicates; the index drawn must stay below i, since only i points exist
            // at this step.
            if ( i > 0 && i % 5 == 0 )
            {
                points.push_back( points[random.index( i )] );
                continue;
            }
            auto point = random.point< dimension >( 0, 10 );
            for ( quarn::local_index_t axis = 0; axis < dimension; axis++ )
            {
                // Each coordinate is rounded to the nearest multiple of 0.5, so 3.3 becomes
                // round(6.6) / 2 = 3.5. Such values and their differences are exact in double, so
                // many distances repeat exactly and ties are real rather than near misses.
                point.set_value(
                    axis, std::round( point.value( axis ) * 2 ) / 2 );
            }
            points.push_back( point );
        }
        return points;
    }

    // Sorted by the given distance, ties by index.
    template < typename Distance >
    std::vector< index_t > brute_force_within(
        index_t count, double bound, const Distance& distance )
    {
        std::vector< std::pair< double, index_t > > found;
        for ( index_t i = 0; i < count; i++ )
        {
            // The callback receives only an index. Callers capture the point list and the query,
            // and may return a squared or an anisotropic distance, as long as bound uses the same
            // measure.
            const auto value = distance( i );
            // The bound is inclusive, so points lying exactly on it are kept; the on-sphere and
            // radius-5 checks depend on this.
            if ( value <= bound )
            {
                found.emplace_back( value, i );
            }
        }
        // Pairs compare by distance first and index second, which fixes the tie order that
        // NNSearch results must reproduce.
        std::sort( found.begin(), found.end() );
        std::vector< index_t > result;
        for ( const auto& entry : found )
        {
            result.push_back( entry.second );
        }
        return result;
    }

    template < index_t dimension >
    void check_against_brute_force( unsigned seed )
    {
        quarn::RandomPoints random { seed };
        // 3000 points on a lattice of spacing 0.5 in [0, 10] leave many identical coordinates.
        const auto points = lattice_points< dimension >( random, 3000 );
        const NNSearch< dimension > search { points };
        ASSERT_EQ( search.nb_points(), points.size() );
        for ( int query = 0; query < 300; query++ )
        {
            // Half the queries sit on lattice nodes, where ties abound.
            auto point = random.point< dimension >( -1, 11 );
            if ( query % 2 == 0 )
            {
                // Even queries reuse a stored point, so the nearest distance is zero and the
                // lowest index among its copies is expected.
                point = points[random.index( 3000 )];
            }
            const auto distance2 = [&]( index_t i )
            { return quarn::point_point_distance_squared( points[i], point ); };
            // With the largest double as bound every point is kept, so front() is the closest
            // point, taking the lowest index on ties; closest_neighbor must pick that one.
            const auto nearest = brute_force_within(
                3000, std::numeric_limits< double >::max(), distance2 );
            EXPECT_EQ( search.closest_neighbor( point ), nearest.front() );
            const auto radius = random.value( 0, 1.5 );
            // Distances here are squared, so the radius is squared too: a radius of 1.2 compares
            // against 1.44.
            EXPECT_EQ( search.radius_neighbors( point, radius ),
                brute_force_within( 3000, radius * radius, distance2 ) );
        }
        // A radius equal to a lattice spacing keeps the points exactly on it.
        const auto on_sphere = search.radius_neighbors( points[0], 0.5 );
        // 0.25 is 0.5 squared. Lattice neighbors one step away along an axis have a squared
        // distance of exactly 0.25, so they sit on the boundary.
        const auto expected = brute_force_within( 3000, 0.25,
            [&]( index_t i ) {
                return quarn::point_point_distance_squared(
                    points[i], points[0] );
            } );
        EXPECT_EQ( on_sphere, expected );
        // More than two matches ensures the boundary case actually occurred for this seed, rather
        // than the test passing on an almost empty list.
        EXPECT_GT( expected.size(), 2 );
    }

    // Runs the same comparison in 3D and 2D with separate seeds.
    TEST( NNSearch, NearestAndRadiusQueriesMatchBruteForce )
    {
        check_against_brute_force< 3 >( 51 );
        check_against_brute_force< 2 >( 52 );
    }

    Frame< 3 > skew_frame()
    {
        return Frame< 3 > { { Vector< 3 > { { 1.2, 0.3, 0 } },
            Vector< 3 > { { -0.2, 0.5, 0.1 } },
            Vector< 3 > { { 0, 0.3, 0.4 } } } };
    }

    // Expresses to in a coordinate system placed at from, whose axes are the frame directions,
    // then takes the Euclidean length of those coordinates. A result of 1 means to lies on the
    // ellipsoid spanned by the frame vectors: (1.5, 1, 1) seen from (1, 1, 1) along (0.5, 0, 0)
    // has coordinate 1.
    double anisotropic_distance(
        const Point< 3 >& from, const Point< 3 >& to, const Frame< 3 >& frame )
    {
        const quarn::CoordinateSystem< 3 > system { frame.directions(), from };
        return quarn::point_point_distance(
            system.coordinates( to ), Point< 3 > {} );
    }

    TEST( NNSearch, FrameNeighborsAreThePointsOfTheEllipse )
    {
        quarn::RandomPoints random { 53 };
        std::vector< Point< 3 > > points;
        for ( int i = 0; i < 4000; i++ )
        {
            points.push_back( random.point< 3 >( 0, 5 ) );
        }
        const NNSearch< 3 > search { points };
        // Both a rescaled default frame and the skewed, non-orthogonal one are tried, so the
        // search must handle more than scaled spheres.
        for ( const auto& frame :
            { Frame< 3 > {}.rescale( 0.7 ), skew_frame() } )
        {
            for ( int query = 0; query < 100; query++ )
            {
                const auto point = random.point< 3 >( 0, 5 );
                // The frame distance is not squared, so the bound is 1, the ellipsoid surface
                // itself.
                const auto expected = brute_force_within( 4000, 1,
                    [&]( index_t i ) {
                        return anisotropic_distance( point, points[i], frame );
                    } );
                EXPECT_EQ( search.frame_neighbors( point, frame ), expected );
            }
        }
        // Points on the tips of the axes are inside, points just past them
        // are not.
        const Frame< 3 > axes { { Vector< 3 > { { 0.5, 0, 0 } },
            Vector< 3 > { { 0, 0.25, 0 } }, Vector< 3 > { { 0, 0, 2 } } } };
        // Points 0 to 2 lie exactly one frame unit from the query along +x, -y and +z (0.5, 0.25
        // and 2 away). Points 3 and 4 are 1.0002 and 1.0005 units away, so only the first three
        // are inside, listed in index order.
        const NNSearch< 3 > tips { { Point< 3 > { { 1.5, 1, 1 } },
            Point< 3 > { { 1, 0.75, 1 } }, Point< 3 > { { 1, 1, 3 } },
            Point< 3 > { { 1.5001, 1, 1 } },
            Point< 3 > { { 1, 1, -1.001 } } } };
        EXPECT_THAT( tips.frame_neighbors( Point< 3 > { { 1, 1, 1 } }, axes ),
            ::testing::ElementsAre( 0, 1, 2 ) );
    }

    // The documented rule, applied point after point.
    template < typename Close >
    NNSearch< 3 >::ColocatedInfo reference_colocation(
        const std::vector< Point< 3 > >& points, const Close& close )
    {
        // Each point is compared only with the first point of every existing group, in group
        // order, and joins the first group that is close. Otherwise it opens a new group and
        // becomes that group's unique point. Group numbers therefore follow first appearance, and
        // a point near some member but far from its group's representative starts a new group.
        NNSearch< 3 >::ColocatedInfo info;
        std::vector< index_t > unique_index;
        for ( index_t i = 0; i < points.size(); i++ )
        {
            index_t mapped = quarn::NO_ID;
            for ( index_t u = 0; u < unique_index.size(); u++ )
            {
                if ( close( points[unique_index[u]], points[i] ) )
                {
                    mapped = u;
                    break;
                }
            }
            if ( mapped == quarn::NO_ID )
            {
                mapped = static_cast< index_t >( unique_index.size() );
                unique_index.push_back( i );
                info.unique_points.push_back( points[i] );
            }
            info.colocated_mapping.push_back( mapped );
        }
        return info;
    }

    // Clusters of near copies around random centers, in shuffled order.
    std::vector< Point< 3 > > clustered_points( quarn::RandomPoints& random )
    {
        std::vector< Point< 3 > > points;
        for ( int cluster = 0; cluster < 400; cluster++ )
        {
            const auto center = random.point< 3 >( 0, 20 );
            // Each center gets 1 + random.index( 4 ) copies, each offset by up to 0.01 per axis.
            // Two copies can therefore be up to 0.02 times sqrt(3), about 0.035, apart, so the
            // 0.01 and 0.03 tolerances split some clusters.
            const auto copies = 1 + random.index( 4 );
            for ( index_t copy = 0; copy < copies; copy++ )
            {
                points.push_back( center + random.point< 3 >( -0.01, 0.01 ) );
            }
        }
        // Fisher-Yates shuffle from the last index down to 1. The scattered order makes the choice
        // of representative within each cluster depend on input order.
        for ( index_t i = static_cast< index_t >( points.size() ) - 1; i > 0;
              i-- )
        {
            std::swap( points[i], points[random.index( i + 1 )] );
        }
        return points;
    }

    void expect_same_info( const NNSearch< 3 >::ColocatedInfo& actual,
        const NNSearch< 3 >::ColocatedInfo& expected )
    {
        EXPECT_EQ( actual.colocated_mapping, expected.colocated_mapping );
        EXPECT_EQ( actual.unique_points, expected.unique_points );
        EXPECT_EQ( actual.nb_unique_points(), expected.nb_unique_points() );
        // Colocated points are all inputs minus the unique ones, so six inputs in three groups
        // give 3.
        EXPECT_EQ( actual.nb_colocated_points(),
            actual.colocated_mapping.size() - expected.unique_points.size() );
    }

    TEST( NNSearch, ColocationFollowsTheFirstUniquePointRule )
    {
        quarn::RandomPoints random { 57 };
        const auto points = clustered_points( random );
        const NNSearch< 3 > search { points };
        // Tolerance 0 groups only exact copies, 0.5 can merge neighboring clusters, and the values
        // in between split clusters partially.
        for ( const auto tolerance : { 0., 0.01, 0.03, 0.5 } )
        {
            SCOPED_TRACE( tolerance );
            const auto info = search.colocated_index_mapping( tolerance );
            expect_same_info( info,
                reference_colocation( points,
                    [tolerance]( const Point< 3 >& a, const Point< 3 >& b ) {
                        return quarn::point_point_distance( a, b ) <= tolerance;
                    } ) );
        }
        // The frame overload counts two points as close when their frame distance is at most 1,
        // the same rule the reference applies here.
        const auto frame = skew_frame().rescale( 0.05 );
        expect_same_info( search.colocated_index_mapping( frame ),
            reference_colocation( points,
                [&frame]( const Point< 3 >& a, const Point< 3 >& b )
                { return anisotropic_distance( a, b, frame ) <= 1; } ) );
    }

    TEST( NNSearch, ColocationOfExactCopiesKeepsTheFirstOfEachGroup )
    {
        const Point< 3 > a { { 0, 0, 0 } };
        const Point< 3 > b { { 1, 0, 0 } };
        const Point< 3 > c { { 0, 2, 0 } };
        // Copies of a, b and c appear out of order, so group numbers come from first appearance: a
        // is 0, b is 1 and c is 2.
        const NNSearch< 3 > search { { a, b, a, c, b, b } };
        const auto info = search.colocated_index_mapping( 0. );
        EXPECT_THAT( info.colocated_mapping,
            ::testing::ElementsAre( 0, 1, 0, 2, 1, 1 ) );
        EXPECT_THAT( info.unique_points, ::testing::ElementsAre( a, b, c ) );
        EXPECT_EQ( info.nb_colocated_points(), 3 );
        // An anisotropic tolerance long along x merges a and b only.
        const Frame< 3 > along_x { { Vector< 3 > { { 1.5, 0, 0 } },
            Vector< 3 > { { 0, 0.1, 0 } }, Vector< 3 > { { 0, 0, 0.1 } } } };
        // b lies 1 / 1.5 frame units from a and joins its group, while c is 2 / 0.1 = 20 units
        // away along y, so c becomes group 1.
        EXPECT_THAT(
            search.colocated_index_mapping( along_x ).colocated_mapping,
            ::testing::ElementsAre( 0, 0, 0, 1, 0, 0 ) );
    }

    TEST( NNSearch, EmptySearchAnswersNothing )
    {
        // An empty list is accepted. Only closest_neighbor, which has no answer to return, throws.
        const NNSearch< 3 > search { {} };
        EXPECT_EQ( search.nb_points(), 0 );
        EXPECT_THROW(
            static_cast< void >( search.closest_neighbor( Point< 3 > {} ) ),
            quarn::CorvaneException );
        EXPECT_TRUE( search.radius_neighbors( Point< 3 > {}, 10 ).empty() );
        EXPECT_TRUE(
            search.frame_neighbors( Point< 3 > {}, Frame< 3 > {} ).empty() );
        const auto info = search.colocated_index_mapping( 1. );
        EXPECT_TRUE( info.colocated_mapping.empty() );
        EXPECT_TRUE( info.unique_points.empty() );
    }

    TEST( NNSearch, MovedSearchKeepsItsPoints )
    {
        NNSearch< 2 > first { { Point< 2 > { { 0, 0 } },
            Point< 2 > { { 3, 4 } } } };
        // Move construction, then move assignment back into the moved-from first, must both leave
        // the points usable.
        NNSearch< 2 > second { std::move( first ) };
        EXPECT_EQ( second.closest_neighbor( Point< 2 > { { 2.9, 4 } } ), 1 );
        EXPECT_EQ( second.point( 1 ), ( Point< 2 > { { 3, 4 } } ) );
        first = std::move( second );
        // (3, 4) is exactly 5 from the origin and is kept by the inclusive radius; it comes after
        // index 0, which is at distance 0.
        EXPECT_EQ( first.radius_neighbors( Point< 2 > {}, 5 ),
            ( std::vector< index_t > { 0, 1 } ) );
    }
} // namespace
