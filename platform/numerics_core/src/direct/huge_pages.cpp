/*
 * Replaces SuiteSparse's allocation hooks with wrappers that still allocate through the C library
 * but then pass each new block and its size to advise_huge_pages. std::call_once installs the
 * hooks, so concurrent first calls do not race.
 */
#include "direct/huge_pages.hpp"

#include <cstdlib>
#include <mutex>

#include <SuiteSparse_config.h>

#include "memory/huge_pages.hpp"

namespace
{
    using quarn::detail::advise_huge_pages;

    void* advised_malloc( std::size_t bytes )
    {
        // Each wrapper returns the C allocator's result unchanged, null included.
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
        auto* moved = std::realloc( block, bytes );
        advise_huge_pages( moved, bytes );
        return moved;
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
