#include "memory/huge_pages.hpp"

#include <cstdint>

#include <sys/mman.h>

namespace quarn::detail
{
    namespace
    {
        constexpr std::uintptr_t HUGE_PAGE_BYTES = std::uintptr_t { 2 } << 20;
        // Below this, a block would hold too few huge pages to matter.
        constexpr std::size_t ADVISED_BYTES = 4 * HUGE_PAGE_BYTES;
    } // namespace

    void advise_huge_pages( void* block, std::size_t bytes )
    {
        if ( block == nullptr || bytes < ADVISED_BYTES )
        {
            return;
        }
        const auto begin = reinterpret_cast< std::uintptr_t >( block );
        const auto first
            = ( begin + HUGE_PAGE_BYTES - 1 ) & ~( HUGE_PAGE_BYTES - 1 );
        const auto last = ( begin + bytes ) & ~( HUGE_PAGE_BYTES - 1 );
        if ( last > first )
        {
            // Advice only: a refusal leaves ordinary pages.
            static_cast< void >( madvise( reinterpret_cast< void* >( first ),
                last - first, MADV_HUGEPAGE ) );
        }
    }
} // namespace quarn::detail
