/*
 * Tests `parallel_sums<N>`, which hands each index a set of N sums to add into and returns the N
 * totals. The first test checks exact totals for sizes around PARALLEL_SUMS_GRAIN, including 0.
 * The second checks that a sum whose rounding depends on the order of additions comes out with the
 * same bits on every run.
 */
#include <corvane/basic/parallel_sums.hpp>

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

using quarn::index_t;

TEST( ParallelSums, AddsEveryIndexOnceIntoEachSum )
{
    // The sizes cover empty, single, exactly one grain, one past a grain and a large odd size.
    for ( const index_t size :
        { index_t { 0 }, index_t { 1 }, quarn::PARALLEL_SUMS_GRAIN,
            quarn::PARALLEL_SUMS_GRAIN + 1, index_t { 100003 } } )
    {
        const auto [count, total, squares] = quarn::parallel_sums< 3 >( size,
            []( index_t i, auto& sums )
            {
                sums[0] += 1.;
                sums[1] += static_cast< double >( i );
                sums[2] += static_cast< double >( i % 7 ) * ( i % 7 );
            } );
        // Integers far below 2^53: exact whatever the order.
        double expected_squares { 0 };
        for ( index_t i = 0; i < size; i++ )
        {
            expected_squares += static_cast< double >( i % 7 ) * ( i % 7 );
        }
        EXPECT_EQ( count, size ) << size;
        // The `1.` keeps `size - 1` in double arithmetic, so size 0 gives 0 instead of an unsigned
        // wrap.
        EXPECT_EQ( total, 0.5 * size * ( size - 1. ) ) << size;
        EXPECT_EQ( squares, expected_squares ) << size;
    }
}

TEST( ParallelSums, RoundsTheSameWayOnEveryRun )
{
    // Terms of mixed magnitudes and signs, whose rounded sum depends on the
    // order of the additions.
    constexpr index_t SIZE = 1000003;
    std::vector< double > terms( SIZE );
    for ( index_t i = 0; i < SIZE; i++ )
    {
        // The terms range from about 1e-8 to 1e8 in magnitude and change sign.
        terms[i] = std::sin( 0.37 * i ) * std::pow( 10., ( i % 17 ) - 8 );
    }
    const auto sum_terms = [&]
    {
        return quarn::parallel_sums< 1 >(
            SIZE, [&]( index_t i, auto& sums ) { sums[0] += terms[i]; } )[0];
    };
    const auto first = sum_terms();
    for ( int run = 0; run < 20; run++ )
    {
        const auto again = sum_terms();
        // `memcmp` compares the bits, which is stricter than `==`.
        ASSERT_EQ( std::memcmp( &first, &again, sizeof( double ) ), 0 ) << run;
    }
}
