/*
 * Precomputes the inverse diagonal once in parallel, reading the first stored value of each column
 * as its diagonal, so apply is a single parallel elementwise product.
 */
#include "iterative/jacobi_preconditioner.hpp"

#include <corvane/basic/parallel_for.hpp>

#include "assembly/normal_equations.hpp"

namespace quarn::detail
{
    JacobiPreconditioner::JacobiPreconditioner( const NormalEquations& normal )
        : product_ { normal }
        , inverse_diagonal_( normal.nb_unknowns )
    {
        parallel_for( normal.nb_unknowns,
            [&]( index_t i )
            {
                inverse_diagonal_[i] = 1.
                    / normal.values[static_cast< std::size_t >(
                        normal.column_starts[i] )];
            } );
    }

    void JacobiPreconditioner::apply(
        std::span< const double > r, std::span< double > z ) const
    {
        // The loop runs over the size of r, so z and inverse_diagonal_ must be at least that long.
        parallel_for( static_cast< index_t >( r.size() ),
            [&]( index_t i ) { z[i] = inverse_diagonal_[i] * r[i]; } );
    }
} // namespace quarn::detail
