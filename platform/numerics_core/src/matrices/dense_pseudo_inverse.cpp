/*
 * Builds a dense inverse of a small sparse symmetric matrix and applies it to vectors.
 * diagonally_scaled_pseudo_inverse scales each entry by the square root of the two
 * inverse-diagonal factors, inverts the scaled matrix through symmetric_pseudo_inverse with its
 * own relative cutoff, then scales back by the same factors. The result is stored row-major, which
 * is the layout multiply_dense reads.
 */
#include "matrices/dense_pseudo_inverse.hpp"

#include <cmath>

#include <Eigen/Dense>

#include <corvane/basic/parallel_for.hpp>

#include "matrices/symmetric_block_inverse.hpp"

namespace
{
    // Eigenvalues of the scaled matrix below this share of the largest are
    // free directions.
    constexpr double PSEUDO_INVERSE_CUTOFF = 1e-11;
} // namespace

namespace quarn::detail
{
    std::vector< double > diagonally_scaled_pseudo_inverse(
        const SparseRows& matrix, std::span< const double > inverse_diagonal )
    {
        const auto size = static_cast< Eigen::Index >( matrix.nb_rows );
        // Starts from zeros, and += lets a column repeated in a row add up. Entry (i, j) is scaled
        // by sqrt(d_i d_j); for example, factors 1/4 and 1/9 give 1/6. inverse_diagonal needs
        // nb_rows non-negative entries.
        Eigen::MatrixXd scaled = Eigen::MatrixXd::Zero( size, size );
        for ( index_t row = 0; row < matrix.nb_rows; row++ )
        {
            for ( auto p = matrix.row_starts[row];
                  p < matrix.row_starts[row + 1]; p++ )
            {
                const auto column = matrix.columns[p];
                scaled( row, column ) += matrix.values[p]
                    * std::sqrt(
                        inverse_diagonal[row] * inverse_diagonal[column] );
            }
        }
        const Eigen::MatrixXd inverse
            = symmetric_pseudo_inverse( scaled, PSEUDO_INVERSE_CUTOFF );
        // Entry (row, column) goes to row * size + column and is scaled back by the same factor as
        // on the way in.
        std::vector< double > result(
            static_cast< std::size_t >( size * size ) );
        for ( Eigen::Index row = 0; row < size; row++ )
        {
            for ( Eigen::Index column = 0; column < size; column++ )
            {
                result[static_cast< std::size_t >( row * size + column )]
                    = inverse( row, column )
                    * std::sqrt(
                        inverse_diagonal[row] * inverse_diagonal[column] );
            }
        }
        return result;
    }

    void multiply_dense( std::span< const double > inverse,
        std::span< const double > rhs, std::span< double > solution )
    {
        const auto size = static_cast< index_t >( rhs.size() );
        // Each row writes only its own solution slot. inverse must hold rhs.size() squared
        // entries.
        parallel_for( size,
            [&]( index_t row )
            {
                double sum { 0 };
                const auto* inverse_row
                    = inverse.data() + static_cast< std::size_t >( row ) * size;
                for ( index_t column = 0; column < size; column++ )
                {
                    sum += inverse_row[column] * rhs[column];
                }
                solution[row] = sum;
            } );
    }
} // namespace quarn::detail
