#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <corvane/basic/common.hpp>

#include "matrices/sparse_rows.hpp"
#include "vertex_multigrid/block_diagonal_inverse.hpp"
#include "vertex_multigrid/copies_coarsening.hpp"
#include "vertex_multigrid/copies_matrix.hpp"
#include "vertex_multigrid/unknown_blocks.hpp"

namespace quarn::detail
{
    // Smoothed-aggregation multigrid over the vertices of a mesh system,
    // applied as one V-cycle (a fixed symmetric operator, hence a
    // preconditioner for conjugate gradients). Whole vertices are
    // aggregated. On copies of one operator every slot is carried alike
    // and the levels keep the block form (copies_coarsening); otherwise the
    // slots are carried along the couplings between vertices
    // (transported_prolongation). Every level is smoothed by Chebyshev
    // steps on the block-Jacobi operator D⁻¹A. The coarsest level is solved
    // by a diagonally scaled pseudo-inverse, so that a singular matrix gets
    // corrections that leave its free directions untouched.
    class BlockMultigridPreconditioner
    {
    public:
        BlockMultigridPreconditioner( SparseRows matrix, UnknownBlocks blocks );

        // On copies of one operator: its vertices are the blocks, and every
        // coarsening carries all slots alike.
        explicit BlockMultigridPreconditioner( CopiesMatrix matrix );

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

        // Unknowns, blocks and stored entries of each level, for the log.
        [[nodiscard]] std::string level_sizes() const;

        // Stored entries of all level matrices over those of the finest.
        [[nodiscard]] double operator_complexity() const;

    private:
        struct Level
        {
            // The matrix by rows, or as copies (block_size > 0).
            SparseRows matrix;
            CopiesMatrix copies;
            UnknownBlocks blocks;
            BlockDiagonalInverse inverse;
            // Upper bound of the spectrum of D⁻¹A.
            double spectral_bound { 1 };
            // From the next coarser level; its transpose restricts. On
            // copies, it goes from the aggregates to the vertices, and its
            // transpose is kept.
            SparseRows prolongation;
            SparseRows restriction;
            StiffProjections projections;
            std::vector< double > rhs;
            std::vector< double > solution;
            std::vector< double > residual;
            std::vector< double > update;
            std::vector< double > scaled;
            std::vector< double > scratch;

            [[nodiscard]] bool on_copies() const
            {
                return copies.block_size > 0;
            }

            [[nodiscard]] index_t size() const
            {
                return on_copies() ? copies.size() : matrix.nb_rows;
            }

            [[nodiscard]] std::size_t nb_entries() const
            {
                return on_copies() ? std::max(
                           copies.values.size(), copies.rounded_values.size() )
                                   : matrix.values.size();
            }

            void multiply(
                std::span< const double > x, std::span< double > y ) const
            {
                if ( on_copies() )
                {
                    copies.multiply( x, y );
                    return;
                }
                matrix.multiply( x, y );
            }

            // Inside the cycle, where the rounded values are precise
            // enough.
            void multiply_in_cycle(
                std::span< const double > x, std::span< double > y ) const
            {
                if ( on_copies() && !copies.rounded_values.empty() )
                {
                    copies.multiply_rounded( x, y );
                    return;
                }
                multiply( x, y );
            }

            // The residual of this level onto the next coarser one.
            void restrict_residual( std::span< double > coarse_rhs );

            // The next coarser level's solution into `update`.
            void prolong_solution( std::span< const double > coarse );
        };

        void build_levels();

        // The block inverses, the spectral bound and the work vectors.
        void prepare_smoothing( Level& level );

        // The next coarser level, setting the prolongation of this one; none
        // when the aggregates would not coarsen enough.
        [[nodiscard]] std::optional< Level > coarsen_copies_level(
            Level& level );
        [[nodiscard]] std::optional< Level > coarsen_transported(
            Level& level );

        void cycle( std::size_t level );

        void smooth( Level& level, bool update_residual );

        std::vector< Level > levels_;
        // Pseudo-inverse of the coarsest matrix, dense by rows.
        std::vector< double > coarsest_inverse_;
    };
} // namespace quarn::detail
