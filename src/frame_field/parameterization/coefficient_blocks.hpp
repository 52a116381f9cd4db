#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include <corvane/basic/parallel_for.hpp>
#include <quarn/numerics/core/linear_solver.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

namespace quarn::detail
{
    // Adds the rows of items 0 to nb_items - 1 to the solver, assembled by
    // several threads in fixed runs of items_per_block items and joined in
    // item order, so that the coefficients come in the same order whatever
    // the thread count. add_rows( item, coefficients ) appends the item's
    // coefficients; coefficients_per_item sizes each run beforehand.
    template < typename AddRows >
    void add_rows_in_blocks( LinearSolver& solver, index_t nb_items,
        index_t items_per_block, std::size_t coefficients_per_item,
        const AddRows& add_rows )
    {
        const auto nb_blocks
            = ( nb_items + items_per_block - 1 ) / items_per_block;
        std::vector< std::vector< LinearSolver::Coefficient > > blocks(
            nb_blocks );
        parallel_for( nb_blocks,
            [&]( index_t block )
            {
                const auto begin = block * items_per_block;
                const auto end
                    = std::min( begin + items_per_block, nb_items );
                auto& coefficients = blocks[block];
                coefficients.reserve( coefficients_per_item * ( end - begin ) );
                for ( auto item = begin; item < end; ++item )
                {
                    add_rows( item, coefficients );
                }
            } );
        internal::add_linear_solver_coefficient_blocks(
            solver, std::move( blocks ) );
    }
} // namespace quarn::detail
