/*
 * Applies and undoes a diagonal regularisation of the normal equations. normal_diagonal saves the
 * unregularised diagonal, regularize_diagonal and regularized_rhs both scale from that saved copy,
 * and restore_diagonal writes it back, so repeated regularisations never compound.
 */
#include "direct/regularization.hpp"

#include "assembly/normal_equations.hpp"

namespace quarn::detail
{
    void regularize_diagonal( NormalEquations& normal,
        std::span< const double > diagonal, double relative )
    {
        for ( index_t unknown = 0; unknown < normal.nb_unknowns; unknown++ )
        {
            // Any non-positive diagonal counts as 1. Example: with relative = 0.01, d = 4 gives
            // 4.04 and d = 0 gives 0.01.
            const auto scale = diagonal[unknown] > 0 ? diagonal[unknown] : 1.;
            normal.diagonal( unknown ) = diagonal[unknown] + relative * scale;
        }
    }

    std::vector< double > regularized_rhs( const NormalEquations& normal,
        std::span< const double > diagonal, std::span< const double > start,
        double relative )
    {
        // A copy, so the right-hand side held by the normal equations stays unregularised.
        auto rhs = normal.rhs;
        for ( index_t unknown = 0; unknown < normal.nb_unknowns; unknown++ )
        {
            // Uses the same scale as the diagonal, so together they pull unknown k toward start_k.
            const auto scale = diagonal[unknown] > 0 ? diagonal[unknown] : 1.;
            rhs[unknown] += relative * scale * start[unknown];
        }
        return rhs;
    }

    std::vector< double > normal_diagonal( NormalEquations& normal )
    {
        std::vector< double > diagonal( normal.nb_unknowns );
        for ( index_t unknown = 0; unknown < normal.nb_unknowns; unknown++ )
        {
            diagonal[unknown] = normal.diagonal( unknown );
        }
        return diagonal;
    }

    void restore_diagonal(
        NormalEquations& normal, std::span< const double > diagonal )
    {
        for ( index_t unknown = 0; unknown < normal.nb_unknowns; unknown++ )
        {
            normal.diagonal( unknown ) = diagonal[unknown];
        }
    }
} // namespace quarn::detail
