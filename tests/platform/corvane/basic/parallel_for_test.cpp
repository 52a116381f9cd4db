/*
 * Tests `parallel_for` and `parallel_grain`. The tests check that every index is visited exactly
 * once, including for an empty range, and that the grain tracks the hardware concurrency. They
 * also check that an exception is rethrown while the other chunks still run to completion.
 */
#include <corvane/basic/parallel_for.hpp>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using quarn::index_t;

TEST( ParallelFor, VisitsEveryIndexExactlyOnce )
{
    // The sizes include 0 and 1 as edge cases.
    for ( const index_t size : { 0u, 1u, 7u, 1000u, 100000u } )
    {
        std::vector< std::atomic< int > > visits( size );
        quarn::parallel_for( size, [&]( index_t i ) { ++visits[i]; } );
        for ( index_t i = 0; i < size; ++i )
        {
            ASSERT_EQ( visits[i], 1 ) << "size " << size << " index " << i;
        }
    }
}

TEST( ParallelFor, GrainFollowsTheConcurrency )
{
    // `hardware_concurrency` may return 0, so it is raised to at least 1.
    const auto c = std::max( 1u, std::thread::hardware_concurrency() );
    // The grain is 1 up to 8c, 10 at 80c and 2048 for a very large range.
    EXPECT_EQ( quarn::parallel_grain( 8 * c - 1 ), 1 );
    EXPECT_EQ( quarn::parallel_grain( 8 * c ), 1 );
    EXPECT_EQ( quarn::parallel_grain( 80 * c ), 10 );
    EXPECT_EQ( quarn::parallel_grain( 100000000 ), 2048 );
}

TEST( ParallelFor, RethrowsAfterTheOtherIterationsRan )
{
    constexpr index_t SIZE = 10000;
    std::vector< std::atomic< int > > visits( SIZE );
    // Only index 0 throws, and that exception must reach the caller.
    EXPECT_THROW( quarn::parallel_for( SIZE,
                      [&]( index_t i )
                      {
                          if ( i == 0 )
                          {
                              throw std::runtime_error { "first index fails" };
                          }
                          ++visits[i];
                      } ),
        std::runtime_error );
    // Only the failing chunk stops early; the last index is in another chunk.
    EXPECT_EQ( visits[SIZE - 1], 1 );
}
