#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <quarn/numerics/core/linear_solver.hpp>

namespace quarn::detail
{
    // Append-only list of matrix coefficients kept in chunks, so that growing
    // it never copies what is stored (a reallocating vector would briefly
    // hold the list twice), so that whole blocks built elsewhere join it
    // without a copy, and so that it can be freed chunk by chunk while being
    // turned into a matrix.
    class CoefficientStore
    {
    public:
        using Coefficient = LinearSolver::Coefficient;

        void add( const Coefficient& coefficient )
        {
            if ( chunks_.empty()
                || chunks_.back().size() == chunks_.back().capacity() )
            {
                add_chunk();
            }
            chunks_.back().push_back( coefficient );
            size_++;
            note_order( coefficient.row, coefficient.row, coefficient.column );
        }

        // Appends the blocks in order, as if their coefficients were added
        // one by one.
        void append( std::vector< std::vector< Coefficient > > blocks );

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
            return size_;
        }

        void clear();

        template < typename Visitor >
        void for_each( Visitor&& visitor ) const
        {
            for ( const auto& chunk : chunks_ )
            {
                for ( const auto& coefficient : chunk )
                {
                    visitor( coefficient );
                }
            }
        }

        // Visits the coefficients from position begin to end, in the order
        // they were added.
        template < typename Visitor >
        void for_each_in(
            std::size_t begin, std::size_t end, Visitor&& visitor ) const
        {
            if ( begin >= end )
            {
                return;
            }
            auto [chunk, offset] = locate( begin );
            for ( auto position = begin; position < end; chunk++, offset = 0 )
            {
                const auto& coefficients = chunks_[chunk];
                const auto count
                    = std::min( coefficients.size() - offset, end - position );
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
            for ( auto& chunk : chunks_ )
            {
                for ( const auto& coefficient : chunk )
                {
                    visitor( coefficient );
                }
                std::vector< Coefficient >().swap( chunk );
            }
            clear();
        }

    private:
        void add_chunk();

        void note_order( index_t first_row, index_t last_row, index_t column )
        {
            rows_ascending_ = rows_ascending_ && first_row >= last_row_;
            last_row_ = last_row;
            columns_end_ = std::max( columns_end_, column + 1 );
        }

        // The chunk holding a position, and the position within it.
        [[nodiscard]] std::pair< std::size_t, std::size_t > locate(
            std::size_t position ) const;

        std::vector< std::vector< Coefficient > > chunks_;
        std::size_t size_ { 0 };
        std::size_t nb_added_chunks_ { 0 };
        bool rows_ascending_ { true };
        index_t last_row_ { 0 };
        index_t columns_end_ { 0 };
    };
} // namespace quarn::detail
