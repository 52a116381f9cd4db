// The factorisation runs inside a host process: what it changes of
// OpenBLAS's and SuiteSparse's process-wide settings must be back when the
// solve returns.
#include <cstdlib>
#include <tuple>
#include <vector>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <SuiteSparse_config.h>

#include <quarn/numerics/core/linear_solver.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "linear_solver_systems.hpp"

namespace
{
    using quarn::index_t;

    using GetThreads = int ( * )();
    using SetThreads = void ( * )( int );

    // A 2D grid large enough for a supernodal factor, whose dense blocks go
    // through BLAS.
    constexpr index_t GRID_SIDE = 100;

    // Solves the shared 100 x 100 grid system and copies out every variable. The report must name
    // Cholesky, so the factorisation, and with it BLAS and SuiteSparse, really ran.
    std::vector< double > factorize_and_solve()
    {
        quarn::LinearSolver solver { GRID_SIDE * GRID_SIDE };
        quarn::internal::LinearSolverSettings settings;
        settings.method = quarn::internal::LinearSolverMethod::cholesky;
        quarn::internal::set_linear_solver_settings( solver, settings );
        linear_solver_systems::add_grid_system( solver, GRID_SIDE );
        EXPECT_TRUE( solver.solve() );
        EXPECT_EQ( quarn::internal::linear_solver_report( solver ).method,
            quarn::internal::LinearSolverMethod::cholesky );
        std::vector< double > values( GRID_SIDE * GRID_SIDE );
        for ( index_t variable = 0; variable < values.size(); variable++ )
        {
            values[variable] = solver.variable( variable );
        }
        return values;
    }

    // The four SuiteSparse allocator pointers as one tuple, so two snapshots compare with a single
    // ==.
    auto allocator_functions()
    {
        return std::make_tuple( SuiteSparse_config.malloc_func,
            SuiteSparse_config.calloc_func, SuiteSparse_config.realloc_func,
            SuiteSparse_config.free_func );
    }

    TEST( CholmodCallScope, HostBlasThreadsAndAllocatorAreLeftAsFound )
    {
        // RTLD_DEFAULT searches the symbols already loaded in the process, so both lookups succeed
        // only when OpenBLAS is present.
        const auto get_threads = reinterpret_cast< GetThreads >(
            dlsym( RTLD_DEFAULT, "openblas_get_num_threads" ) );
        const auto set_threads = reinterpret_cast< SetThreads >(
            dlsym( RTLD_DEFAULT, "openblas_set_num_threads" ) );
        if ( get_threads == nullptr || set_threads == nullptr )
        {
            GTEST_SKIP() << "the BLAS in use is not OpenBLAS";
        }
        // Kept so the process's own thread setting is put back after the loop for later tests.
        const auto initial_threads = get_threads();
        std::vector< std::vector< double > > results;
        // The host's choice of threads changes nothing in the result.
        for ( const int host_threads : { 3, 1 } )
        {
            // Each pass starts from a different host setting; the solve must leave both it and the
            // allocator exactly as found.
            set_threads( host_threads );
            const auto allocator = allocator_functions();
            results.push_back( factorize_and_solve() );
            EXPECT_EQ( get_threads(), host_threads );
            EXPECT_EQ( allocator_functions(), allocator );
        }
        set_threads( initial_threads );
        // Exact comparison of doubles: the host's thread count must not change even the rounding.
        EXPECT_EQ( results[0], results[1] );
    }

    // A host's own allocator stays in place, and CHOLMOD's blocks come from
    // it.
    std::size_t nb_host_allocations { 0 };

    // Counts each call and forwards it to std::malloc.
    void* host_malloc( std::size_t bytes )
    {
        nb_host_allocations++;
        return std::malloc( bytes );
    }

    TEST( CholmodCallScope, HostAllocatorIsKept )
    {
        const auto defaults = allocator_functions();
        // Only malloc_func is replaced, and the counter is reset after that, so only the solve's
        // calls are counted.
        SuiteSparse_config.malloc_func = host_malloc;
        nb_host_allocations = 0;
        std::ignore = factorize_and_solve();
        EXPECT_EQ( SuiteSparse_config.malloc_func, &host_malloc );
        // A positive count shows that CHOLMOD took its blocks from the host function rather than
        // from its own default.
        EXPECT_GT( nb_host_allocations, 0 );
        // Restores all four pointers, so later tests in the process see the defaults again.
        std::tie( SuiteSparse_config.malloc_func,
            SuiteSparse_config.calloc_func, SuiteSparse_config.realloc_func,
            SuiteSparse_config.free_func )
            = defaults;
    }
} // namespace
