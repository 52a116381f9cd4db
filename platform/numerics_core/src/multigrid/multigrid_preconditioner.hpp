#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"
#include "matrices/symmetric_rows.hpp"
#include "multigrid/lattice_rows.hpp"
#include "multigrid/spline_transfer.hpp"
#include "stencil/stencil_normal_matrix.hpp"

namespace quarn::detail
{
    // Smoothed-aggregation algebraic multigrid for a symmetric positive
    // semi-definite matrix, applied as one V-cycle with Chebyshev smoothing
    // (a symmetric linear operator, hence a preconditioner for conjugate
    // gradients). The coarsest level is solved by a diagonally scaled
    // pseudo-inverse, so that a singular matrix gets corrections that leave
    // its free directions untouched.
    class MultigridPreconditioner
    {
    public:
        // Aggregates of strongly coupled unknowns with smoothed constant
        // prolongations.
        explicit MultigridPreconditioner( SparseRows matrix );

        // With the lattice positions of the unknowns (dimension values
        // each): lattices twice as coarse with quadratic-spline
        // prolongations, the finest matrix kept as its upper half. Falls
        // back to aggregates when the positions are no grid.
        MultigridPreconditioner( SymmetricRows matrix, index_t dimension,
            std::span< const std::int32_t > positions );

        // The same with the finest matrix applied as a stencil: no finest
        // matrix stored, its Galerkin product taken row by row from it.
        MultigridPreconditioner( StencilNormalMatrix matrix, index_t dimension,
            std::vector< std::int32_t > positions );

        // Whether the matrix has the unknowns of the finest level, which it
        // may then replace.
        [[nodiscard]] bool fits( const StencilNormalMatrix& matrix ) const;

        // Another finest matrix on the same unknowns, the coarse levels
        // kept: still a preconditioner, as good as the coarse levels still
        // match it (for systems whose weights differ a little).
        void replace_finest( StencilNormalMatrix matrix );

        // z = M⁻¹ r
        void apply( std::span< const double > r, std::span< double > z );

        // result = A x with the finest matrix.
        void multiply( std::span< const double > x, std::span< double > result )
        {
            levels_.front().multiply( x, result );
        }

        [[nodiscard]] index_t nb_levels() const
        {
            return static_cast< index_t >( levels_.size() );
        }

        // Unknowns (and stored entries) of each level, for the log.
        [[nodiscard]] std::string level_sizes() const;

        // Stored entries of all level matrices over those of the finest.
        [[nodiscard]] double operator_complexity() const;

    private:
        struct Level
        {
            // By its upper half on grids, whole otherwise; the finest grid
            // level may be a stencil instead.
            std::optional< StencilNormalMatrix > stencil;
            // The first coarse level under a stencil: mostly one stencil too.
            std::optional< LatticeRows > lattice;
            SymmetricRows symmetric;
            SparseRows matrix;
            std::vector< double > inverse_diagonal;
            // Upper bound of the spectrum of D⁻¹A.
            double spectral_bound { 1 };
            // From the next coarser level; its transpose restricts. On
            // lattices, applied from the positions instead.
            SparseRows prolongation;
            std::optional< SplineTransfer > transfer;
            std::vector< double > rhs;
            std::vector< double > solution;
            std::vector< double > residual;
            std::vector< double > update;
            std::vector< double > scratch;

            [[nodiscard]] index_t size() const
            {
                if ( stencil )
                {
                    return stencil->nb_rows();
                }
                if ( lattice )
                {
                    return lattice->nb_rows();
                }
                return symmetric.nb_rows() > 0 ? symmetric.nb_rows()
                                               : matrix.nb_rows;
            }

            [[nodiscard]] std::size_t nb_entries() const
            {
                return ( stencil ? stencil->nb_entries() : 0 )
                    + ( lattice ? lattice->nb_entries() : 0 )
                    + symmetric.nb_entries() + matrix.values.size();
            }

            void multiply( std::span< const double > x, std::span< double > y )
            {
                if ( stencil )
                {
                    stencil->multiply( x, y );
                    return;
                }
                if ( lattice )
                {
                    lattice->multiply( x, y );
                    return;
                }
                if ( symmetric.nb_rows() > 0 )
                {
                    symmetric.multiply( x, y );
                    return;
                }
                matrix.multiply( x, y );
            }

            // Inside the cycle, where the rounded values are precise enough.
            void multiply_in_cycle(
                std::span< const double > x, std::span< double > y )
            {
                if ( symmetric.has_rounded_values() )
                {
                    symmetric.multiply_rounded( x, y );
                    return;
                }
                multiply( x, y );
            }
        };

        void build_levels(
            index_t dimension, std::vector< std::int32_t > positions );

        void cycle( std::size_t level, std::span< const double > rhs,
            std::span< double > solution );

        void smooth(
            Level& level, std::span< double > solution, bool update_residual );

        std::vector< Level > levels_;
        // Pseudo-inverse of the coarsest matrix, dense by rows.
        std::vector< double > coarsest_inverse_;
    };
} // namespace quarn::detail
