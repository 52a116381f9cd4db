#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <quarn/numerics/core/linear_solver.hpp>

namespace quarn::detail
{
    // Append-only list of matrix coefficients kept in chunks, so that growing
    // it never copies what is stored (a reallocating vector would briefly
    // hold the list twice) and so that it can be freed chunk by chunk while
    // being turned into a matrix.
    class CoefficientStore
    {
    public:
        using Coefficient = LinearSolver::Coefficient;

        void add( const Coefficient& coefficient )
        {
            if ( last_chunk_size_ == last_chunk_capacity_ )
            {
                add_chunk();
            }
            chunks_.back()[last_chunk_size_++] = coefficient;
            rows_ascending_ = rows_ascending_ && coefficient.row >= last_row_;
            last_row_ = coefficient.row;
            columns_end_ = std::max( columns_end_, coefficient.column + 1 );
        }

        // Whether every row's coefficients were added together, rows in
        // increasing order, so that rows can be read while streaming.
        [[nodiscard]] bool rows_ascending() const
        {
            return rows_ascending_;
        }

        // One past the largest column added.
        [[nodiscard]] index_t columns_end() const
        {
            return columns_end_;
        }

        [[nodiscard]] std::size_t size() const
        {
            return size_before_last_chunk_ + last_chunk_size_;
        }

        void clear();

        template < typename Visitor >
        void for_each( Visitor&& visitor ) const
        {
            for ( std::size_t chunk = 0; chunk < chunks_.size(); chunk++ )
            {
                const auto* coefficients = chunks_[chunk].get();
                const auto count = chunk_size( chunk );
                for ( std::size_t i = 0; i < count; i++ )
                {
                    visitor( coefficients[i] );
                }
            }
        }

        // Visits the coefficients from position begin to end, in the order
        // they were added.
        template < typename Visitor >
        void for_each_in(
            std::size_t begin, std::size_t end, Visitor&& visitor ) const
        {
            auto [chunk, offset] = locate( begin );
            for ( auto position = begin; position < end; chunk++, offset = 0 )
            {
                const auto* coefficients = chunks_[chunk].get();
                const auto count
                    = std::min( chunk_size( chunk ) - offset, end - position );
                for ( std::size_t i = 0; i < count; i++ )
                {
                    visitor( coefficients[offset + i] );
                }
                position += count;
            }
        }

        [[nodiscard]] const Coefficient& operator[](
            std::size_t position ) const
        {
            const auto [chunk, offset] = locate( position );
            return chunks_[chunk][offset];
        }

        // Visits every coefficient once, freeing each chunk once visited;
        // the store is empty afterwards.
        template < typename Visitor >
        void consume( Visitor&& visitor )
        {
            for ( std::size_t chunk = 0; chunk < chunks_.size(); chunk++ )
            {
                const auto* coefficients = chunks_[chunk].get();
                const auto count = chunk_size( chunk );
                for ( std::size_t i = 0; i < count; i++ )
                {
                    visitor( coefficients[i] );
                }
                chunks_[chunk].reset();
            }
            clear();
        }

    private:
        void add_chunk();

        [[nodiscard]] std::size_t chunk_size( std::size_t chunk ) const
        {
            return chunk + 1 == chunks_.size() ? last_chunk_size_
                                               : chunk_capacity( chunk );
        }

        [[nodiscard]] static std::size_t chunk_capacity( std::size_t chunk );

        // The chunk holding a position, and the position within it.
        [[nodiscard]] static std::pair< std::size_t, std::size_t > locate(
            std::size_t position );

        std::vector< std::unique_ptr< Coefficient[] > > chunks_;
        std::size_t size_before_last_chunk_ { 0 };
        std::size_t last_chunk_size_ { 0 };
        std::size_t last_chunk_capacity_ { 0 };
        bool rows_ascending_ { true };
        index_t last_row_ { 0 };
        index_t columns_end_ { 0 };
    };
} // namespace quarn::detail
