// Spatial search at the sizes the hexahedral extraction reaches: nearest
// vertices among a few hundred thousand points, and box pairs among half a
// million facet boxes. Each benchmark reports the process's peak resident
// memory so far.

#include <corvane/basic/parallel_for.hpp>
#include <corvane/geometry/aabb_tree.hpp>
#include <corvane/geometry/nn_search.hpp>

#include <atomic>
#include <random>
#include <vector>

#include "peak_memory.hpp"

#include <benchmark/benchmark.h>

namespace
{
    using quarn::index_t;
    using quarn::Point;

    // NB_POINTS indexed points with NB_QUERIES query points searched among them, and NB_BOXES
    // boxes for the tree.
    constexpr index_t NB_POINTS = 200000;
    constexpr index_t NB_QUERIES = 1000000;
    constexpr index_t NB_BOXES = 500000;

    // Uniform in the unit cube from a seeded engine, so a seed always gives the same points;
    // distinct seeds keep the indexed points (1), the queries (2), the boxes (3) and the copied
    // points (4) apart.
    std::vector< Point< 3 > > random_points( index_t count, unsigned seed )
    {
        std::mt19937 engine { seed };
        std::uniform_real_distribution< double > coordinate { 0, 1 };
        std::vector< Point< 3 > > points( count );
        for ( auto& point : points )
        {
            point = Point< 3 > { { coordinate( engine ), coordinate( engine ),
                coordinate( engine ) } };
        }
        return points;
    }

    // Cubes of side 0.016 in the unit cube: each meets about 16 others, a
    // little more than a border facet of a hexahedral mesh meets.
    std::vector< quarn::BoundingBox< 3 > > random_boxes( index_t count )
    {
        // Each random point is a box's minimum corner, with the maximum 0.016 further on every
        // axis, so boxes near the upper faces reach up to 1.016.
        const auto corners = random_points( count, 3 );
        std::vector< quarn::BoundingBox< 3 > > boxes( count );
        for ( index_t i = 0; i < count; i++ )
        {
            boxes[i].add_point( corners[i] );
            boxes[i].add_point(
                corners[i] + Point< 3 > { { 0.016, 0.016, 0.016 } } );
        }
        return boxes;
    }

    void report_peak_memory( benchmark::State& state )
    {
        state.counters["peak_rss_MB"] = quarn::bench::peak_rss_mib();
    }

    // Points are made once outside the loop; only building the search is timed, and it is
    // destroyed at the end of each iteration.
    void BM_NNSearchBuild( benchmark::State& state )
    {
        const auto points = random_points( NB_POINTS, 1 );
        for ( auto _ : state )
        {
            quarn::NNSearch< 3 > search { points };
            benchmark::DoNotOptimize( search.nb_points() );
        }
        report_peak_memory( state );
    }

    void BM_ClosestNeighborQueries( benchmark::State& state )
    {
        // Built once before timing, so only the queries are measured.
        const quarn::NNSearch< 3 > search { random_points( NB_POINTS, 1 ) };
        const auto queries = random_points( NB_QUERIES, 2 );
        std::vector< index_t > nearest( NB_QUERIES );
        for ( auto _ : state )
        {
            // Each query writes its own slot of nearest, so the parallel writes touch distinct
            // elements.
            quarn::parallel_for( NB_QUERIES,
                [&]( index_t query ) {
                    nearest[query] = search.closest_neighbor( queries[query] );
                } );
            benchmark::DoNotOptimize( nearest.data() );
        }
        // Lets the library report queries per second.
        state.SetItemsProcessed( state.iterations() * NB_QUERIES );
        report_peak_memory( state );
    }

    // Vertices of hexahedra created one by one: every point has copies.
    void BM_ColocatedIndexMapping( benchmark::State& state )
    {
        auto points = random_points( NB_POINTS / 4, 4 );
        // A separate copy to insert from, since std::vector::insert may not take a range of the
        // vector it inserts into.
        const auto originals = points;
        // Three more copies make 200 000 points, each location held by 4 coincident points for the
        // mapping to merge at tolerance 1e-6.
        for ( int copy = 0; copy < 3; copy++ )
        {
            points.insert( points.end(), originals.begin(), originals.end() );
        }
        const quarn::NNSearch< 3 > search { points };
        for ( auto _ : state )
        {
            const auto info = search.colocated_index_mapping( 1e-6 );
            benchmark::DoNotOptimize( info.unique_points.data() );
        }
        report_peak_memory( state );
    }

    void BM_AABBTreeBuild( benchmark::State& state )
    {
        const auto boxes = random_boxes( NB_BOXES );
        for ( auto _ : state )
        {
            const quarn::AABBTree< 3 > tree { boxes };
            benchmark::DoNotOptimize( tree.nb_bboxes() );
        }
        report_peak_memory( state );
    }

    void BM_SelfIntersections( benchmark::State& state )
    {
        const quarn::AABBTree< 3 > tree { random_boxes( NB_BOXES ) };
        // Counting through an atomic keeps the count correct if the tree calls the callback from
        // several threads; relaxed order suffices as only the final total is read.
        std::atomic< std::uint64_t > pairs { 0 };
        for ( auto _ : state )
        {
            // Reset each iteration, so the reported count is the last iteration's.
            pairs = 0;
            tree.compute_self_element_bbox_intersections(
                [&pairs]( index_t, index_t )
                { pairs.fetch_add( 1, std::memory_order_relaxed ); } );
        }
        state.counters["pairs"] = static_cast< double >( pairs.load() );
        report_peak_memory( state );
    }

    // What a caller pays from the boxes to the pairs.
    void BM_BuildAndSelfIntersections( benchmark::State& state )
    {
        // Unlike BM_SelfIntersections, the tree is built inside the timed loop.
        const auto boxes = random_boxes( NB_BOXES );
        for ( auto _ : state )
        {
            const quarn::AABBTree< 3 > tree { boxes };
            std::atomic< std::uint64_t > pairs { 0 };
            tree.compute_self_element_bbox_intersections(
                [&pairs]( index_t, index_t )
                { pairs.fetch_add( 1, std::memory_order_relaxed ); } );
            benchmark::DoNotOptimize( pairs.load() );
        }
        report_peak_memory( state );
    }
} // namespace

// Wall-clock time, since parallel work on other threads would escape the main thread's CPU time.
BENCHMARK( BM_NNSearchBuild )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_ClosestNeighborQueries )
    ->Unit( benchmark::kMillisecond )
    ->UseRealTime();
BENCHMARK( BM_ColocatedIndexMapping )
    ->Unit( benchmark::kMillisecond )
    ->UseRealTime();
BENCHMARK( BM_AABBTreeBuild )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( BM_SelfIntersections )
    ->Unit( benchmark::kMillisecond )
    ->UseRealTime();
BENCHMARK( BM_BuildAndSelfIntersections )
    ->Unit( benchmark::kMillisecond )
    ->UseRealTime();

BENCHMARK_MAIN();
