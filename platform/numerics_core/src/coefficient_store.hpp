#pragma once

#include <cstddef>
#include <memory>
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

        std::vector< std::unique_ptr< Coefficient[] > > chunks_;
        std::size_t size_before_last_chunk_ { 0 };
        std::size_t last_chunk_size_ { 0 };
        std::size_t last_chunk_capacity_ { 0 };
    };
} // namespace quarn::detail
