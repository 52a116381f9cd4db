/*
 * Tests Library initialization through `initialize_library`. The tests check that initialization
 * runs once per process even when many threads call it, and that a failed attempt is retried on
 * the next call. They also check that `Singleton::instance` returns null for a type that was never
 * registered. CountingLibrary records its successful initializations in process-wide atomics and
 * can be set to fail a number of times first. FlakyLibrary fails only its first attempt.
 */
#include <corvane/basic/library.hpp>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{
    // These counters are atomic because `do_initialize` may run on any of the test's threads.
    std::atomic< int > nb_initializations { 0 };
    std::atomic< int > nb_failures_left { 0 };

    class CountingLibrary : public quarn::Library
    {
    public:
        static void initialize()
        {
            initialize_library< CountingLibrary >( "Counting" );
        }

    private:
        // The private constructor and the friend declaration leave construction to Library alone.
        friend class quarn::Library;
        CountingLibrary() = default;

        void do_initialize() override
        {
            // `fetch_sub` returns the previous value, so with n failures left the first n attempts
            // throw. With 0 left, 0 is returned and the attempt is counted.
            if ( nb_failures_left.fetch_sub( 1 ) > 0 )
            {
                throw std::runtime_error { "not yet" };
            }
            ++nb_initializations;
        }
    };
} // namespace

TEST( Library, InitializesOncePerProcessFromManyThreads )
{
    // The counters are process-wide, so they are reset before the threads start.
    nb_initializations = 0;
    nb_failures_left = 0;
    std::vector< std::thread > threads;
    for ( int t = 0; t < 8; ++t )
    {
        threads.emplace_back( [] { CountingLibrary::initialize(); } );
    }
    for ( auto& thread : threads )
    {
        thread.join();
    }
    // An extra call after every thread has finished must not run the initialization again.
    CountingLibrary::initialize();
    EXPECT_EQ( nb_initializations, 1 );
    auto* library = quarn::Singleton::instance< CountingLibrary >();
    ASSERT_NE( library, nullptr );
    EXPECT_TRUE( library->is_initialized() );
}

namespace
{
    class FlakyLibrary : public quarn::Library
    {
    public:
        static void initialize()
        {
            initialize_library< FlakyLibrary >( "Flaky" );
        }
        int calls { 0 };

    private:
        friend class quarn::Library;
        FlakyLibrary() = default;
        void do_initialize() override
        {
            if ( ++calls == 1 )
            {
                throw std::runtime_error { "first attempt fails" };
            }
        }
    };
} // namespace

TEST( Library, AFailedInitializationIsRetried )
{
    EXPECT_THROW( FlakyLibrary::initialize(), std::runtime_error );
    auto* library = quarn::Singleton::instance< FlakyLibrary >();
    ASSERT_NE( library, nullptr );
    // The instance already exists after the failed attempt, but it is not marked initialized.
    EXPECT_FALSE( library->is_initialized() );
    FlakyLibrary::initialize();
    EXPECT_TRUE( library->is_initialized() );
    FlakyLibrary::initialize();
    // The third `initialize` left `calls` at 2, so once initialization has succeeded,
    // `do_initialize` is not called again.
    EXPECT_EQ( library->calls, 2 );
}

TEST( Singleton, UnknownTypeHasNoInstance )
{
    // This local class is never passed to `initialize_library`.
    class Unregistered : public quarn::Singleton
    {
    };
    EXPECT_EQ( quarn::Singleton::instance< Unregistered >(), nullptr );
}
