/*
 * Keeps the process-wide state that every CholmodCallScope shares: a mutex-guarded count of open
 * scopes, the OpenBLAS thread functions if the process has them, and the settings saved when the
 * first scope opened. Only the first scope to open changes anything: it sets OpenBLAS to one
 * thread and, when CHOLMOD allocates through the C library, installs malloc, calloc and realloc
 * wrappers that also advise huge pages. Only the last scope to close puts both back as saved.
 */
#include "direct/cholmod_call_scope.hpp"

#include <cstdlib>
#include <mutex>

#include <dlfcn.h>

#include <SuiteSparse_config.h>

#include "memory/huge_pages.hpp"

namespace
{
    using quarn::detail::advise_huge_pages;

    void* advised_malloc( std::size_t bytes )
    {
        // The block comes from the C library, so the free_func kept in the installed set
        // (std::free) and the host's own set can both release it.
        auto* block = std::malloc( bytes );
        advise_huge_pages( block, bytes );
        return block;
    }

    void* advised_calloc( std::size_t count, std::size_t size )
    {
        auto* block = std::calloc( count, size );
        advise_huge_pages( block, count * size );
        return block;
    }

    void* advised_realloc( void* block, std::size_t bytes )
    {
        // After a move only the new block and its new size are advised; the old block has already
        // gone back to the C library.
        auto* moved = std::realloc( block, bytes );
        advise_huge_pages( moved, bytes );
        return moved;
    }

    // The BLAS behind CHOLMOD is whichever the system selected: OpenBLAS's
    // thread functions are looked up at run time, and absent otherwise.
    struct BlasThreads
    {
        using Get = int ( * )();
        using Set = void ( * )( int );
        // RTLD_DEFAULT searches every object already loaded into the process, so a null pointer
        // here means no OpenBLAS is linked or loaded.
        Get get { reinterpret_cast< Get >(
            dlsym( RTLD_DEFAULT, "openblas_get_num_threads" ) ) };
        Set set { reinterpret_cast< Set >(
            dlsym( RTLD_DEFAULT, "openblas_set_num_threads" ) ) };

        [[nodiscard]] bool available() const
        {
            return get != nullptr && set != nullptr;
        }
    };

    struct Allocator
    {
        decltype( SuiteSparse_config.malloc_func ) malloc_func;
        decltype( SuiteSparse_config.calloc_func ) calloc_func;
        decltype( SuiteSparse_config.realloc_func ) realloc_func;
        decltype( SuiteSparse_config.free_func ) free_func;

        // Snapshot of the four hooks as they stand, taken by the first scope to open and
        // reinstalled by the last one to close.
        static Allocator current()
        {
            return { SuiteSparse_config.malloc_func,
                SuiteSparse_config.calloc_func, SuiteSparse_config.realloc_func,
                SuiteSparse_config.free_func };
        }

        void install() const
        {
            SuiteSparse_config.malloc_func = malloc_func;
            SuiteSparse_config.calloc_func = calloc_func;
            SuiteSparse_config.realloc_func = realloc_func;
            SuiteSparse_config.free_func = free_func;
        }

        // Ours take and give back memory through the C library, so a block
        // stays freeable by either set of functions; over a host's own
        // allocator they are not used.
        [[nodiscard]] bool is_c_library() const
        {
            return malloc_func == &std::malloc && calloc_func == &std::calloc
                && realloc_func == &std::realloc && free_func == &std::free;
        }
    };

    struct ProcessState
    {
        std::mutex mutex;
        // Scopes alive on all threads together; only the steps from 0 to 1 and from 1 to 0 touch
        // the process settings.
        int nb_open_scopes { 0 };
        BlasThreads blas;
        int saved_blas_threads { 0 };
        Allocator saved_allocator {};
    };

    ProcessState& process_state()
    {
        // A function-local static is built once, thread-safely, on first use, so the dlsym lookups
        // run before the first scope opens.
        static ProcessState state;
        return state;
    }
} // namespace

namespace quarn::detail
{
    CholmodCallScope::CholmodCallScope()
    {
        auto& state = process_state();
        const std::lock_guard< std::mutex > lock { state.mutex };
        // The post-increment compares the count from before this scope, so only the scope that
        // finds none open goes on.
        if ( state.nb_open_scopes++ > 0 )
        {
            return;
        }
        if ( state.blas.available() )
        {
            state.saved_blas_threads = state.blas.get();
            state.blas.set( 1 );
        }
        // Saved even when it is not replaced, because the destructor reinstalls this set without
        // checking.
        state.saved_allocator = Allocator::current();
        if ( state.saved_allocator.is_c_library() )
        {
            Allocator { advised_malloc, advised_calloc, advised_realloc,
                state.saved_allocator.free_func }
                .install();
        }
    }

    CholmodCallScope::~CholmodCallScope()
    {
        auto& state = process_state();
        const std::lock_guard< std::mutex > lock { state.mutex };
        // The pre-decrement leaves 0 only for the last scope to close; any earlier one returns
        // with the settings still changed.
        if ( --state.nb_open_scopes > 0 )
        {
            return;
        }
        if ( state.blas.available() )
        {
            state.blas.set( state.saved_blas_threads );
        }
        state.saved_allocator.install();
    }
} // namespace quarn::detail
