#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quarn::detail
{
    // Asks the kernel for transparent huge pages over the whole 2 MiB pages
    // of a fresh block, before anything touches it: an array of hundreds of
    // megabytes then costs hundreds of page faults instead of one per
    // 4 KiB, which on a virtual machine is most of the time spent filling
    // it. Advice only: small blocks, or a refusal, keep ordinary pages.
    void advise_huge_pages( void* block, std::size_t bytes );

    // An uninitialised array with that advice.
    template < typename Value >
    std::unique_ptr< Value[] > huge_page_array( std::size_t size )
    {
        auto array = std::make_unique_for_overwrite< Value[] >( size );
        advise_huge_pages( array.get(), size * sizeof( Value ) );
        return array;
    }

    // Resizes a vector, its new room advised before it is filled.
    template < typename Value >
    void resize_with_huge_pages(
        std::vector< Value >& vector, std::size_t size )
    {
        if ( vector.empty() )
        {
            vector.reserve( size );
            advise_huge_pages( vector.data(), size * sizeof( Value ) );
        }
        vector.resize( size );
    }
} // namespace quarn::detail
