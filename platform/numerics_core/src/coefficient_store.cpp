/*
 * Keeps coefficients in chunks that double from 1024 entries up to 2^20 and then stay that size,
 * so a position is mapped to its chunk from the capacities alone.
 */
#include "coefficient_store.hpp"

#include <algorithm>

namespace
{
    // Small systems stay small; big ones grow by 16 MiB steps.
    constexpr std::size_t FIRST_CHUNK_CAPACITY = std::size_t { 1 } << 10;
    constexpr std::size_t LARGEST_CHUNK_CAPACITY = std::size_t { 1 } << 20;
} // namespace

namespace quarn::detail
{
    void CoefficientStore::clear()
    {
        chunks_.clear();
        // Also releases the array of chunk pointers, not just the chunks.
        chunks_.shrink_to_fit();
        size_before_last_chunk_ = 0;
        last_chunk_size_ = 0;
        last_chunk_capacity_ = 0;
        rows_ascending_ = true;
        last_row_ = 0;
        columns_end_ = 0;
    }

    void CoefficientStore::add_chunk()
    {
        // add calls this only when the last chunk is full, or before the first chunk exists, so
        // that chunk's size joins the count before the new one.
        size_before_last_chunk_ += last_chunk_size_;
        last_chunk_capacity_ = chunk_capacity( chunks_.size() );
        // Entries are left uninitialised; only positions below size() are read.
        chunks_.push_back( std::make_unique_for_overwrite< Coefficient[] >(
            last_chunk_capacity_ ) );
        last_chunk_size_ = 0;
    }

    std::pair< std::size_t, std::size_t > CoefficientStore::locate(
        std::size_t position )
    {
        std::size_t chunk { 0 };
        // For example, position 1500: chunk 0 holds 1024, leaving 476, which fits chunk 1's 2048,
        // giving {1, 476}.
        for ( auto capacity = chunk_capacity( chunk ); position >= capacity;
              capacity = chunk_capacity( ++chunk ) )
        {
            position -= capacity;
        }
        return { chunk, position };
    }

    std::size_t CoefficientStore::chunk_capacity( std::size_t chunk )
    {
        // From chunk 10 on, 1024 << chunk already reaches the cap, and checking first keeps large
        // chunk indices from shifting out of range.
        if ( chunk >= 10 )
        {
            return LARGEST_CHUNK_CAPACITY;
        }
        return std::min(
            FIRST_CHUNK_CAPACITY << chunk, LARGEST_CHUNK_CAPACITY );
    }
} // namespace quarn::detail
