#include "direct/huge_pages.hpp"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <sys/mman.h>

#include <SuiteSparse_config.h>

namespace
{
    constexpr std::uintptr_t HUGE_PAGE_BYTES = std::uintptr_t { 2 } << 20;
    // Below this, a block would hold no whole huge page worth advising.
    constexpr std::size_t ADVISED_BYTES = 4 * HUGE_PAGE_BYTES;

    // Advice on the whole huge pages inside a fresh block, before they are
    // touched (malloc serves such sizes by mmap, touching only its header).
    void* advise_huge_pages( void* block, std::size_t bytes )
    {
        if ( block != nullptr && bytes >= ADVISED_BYTES )
        {
            const auto begin = reinterpret_cast< std::uintptr_t >( block );
            const auto first
                = ( begin + HUGE_PAGE_BYTES - 1 ) & ~( HUGE_PAGE_BYTES - 1 );
            const auto last = ( begin + bytes ) & ~( HUGE_PAGE_BYTES - 1 );
            if ( last > first )
            {
                // Advice only: a refusal leaves ordinary pages.
                static_cast< void >(
                    madvise( reinterpret_cast< void* >( first ), last - first,
                        MADV_HUGEPAGE ) );
            }
        }
        return block;
    }

    void* advised_malloc( std::size_t bytes )
    {
        return advise_huge_pages( std::malloc( bytes ), bytes );
    }

    void* advised_calloc( std::size_t count, std::size_t size )
    {
        return advise_huge_pages( std::calloc( count, size ), count * size );
    }

    void* advised_realloc( void* block, std::size_t bytes )
    {
        return advise_huge_pages( std::realloc( block, bytes ), bytes );
    }
} // namespace

namespace quarn::detail
{
    void use_huge_pages_for_factors()
    {
        static std::once_flag once;
        std::call_once( once,
            []
            {
                SuiteSparse_config.malloc_func = advised_malloc;
                SuiteSparse_config.calloc_func = advised_calloc;
                SuiteSparse_config.realloc_func = advised_realloc;
            } );
    }
} // namespace quarn::detail
