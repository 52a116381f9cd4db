#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <corvane/basic/common.hpp>

namespace quarn::detail
{
    class CoefficientStore;

    // Normal equations AᵀA x = Aᵀb of a least-squares system, restricted to
    // its unknowns: the free variables that appear in at least one equation
    // with a non-zero coefficient. The locked columns have been moved to the
    // right-hand side. The symmetric matrix is stored as its lower half,
    // compressed by column with sorted rows (the diagonal entry first; see
    // sorted_rows), in the 32-bit signed indices that CHOLMOD and Eigen take.
    struct NormalEquations
    {
        index_t nb_unknowns { 0 };
        std::vector< int > column_starts;
        std::vector< int > row_indices;
        std::vector< double > values;
        std::vector< double > rhs;
        // The variable of each unknown.
        std::vector< index_t > variables;
        // Whether the rows of each column are sorted; the diagonal entry
        // comes first either way.
        bool sorted_rows { true };

        [[nodiscard]] double& diagonal( index_t unknown )
        {
            return values[static_cast< std::size_t >( column_starts[unknown] )];
        }

        // False once a solver that keeps its own copy released it.
        [[nodiscard]] bool has_matrix() const
        {
            return !column_starts.empty();
        }

        void release_matrix()
        {
            // Assigning {} would keep the capacity.
            std::vector< int >().swap( column_starts );
            std::vector< int >().swap( row_indices );
            std::vector< double >().swap( values );
        }

        // result = N x
        void multiply(
            std::span< const double > x, std::span< double > result ) const;

        // |N x - rhs| / |rhs|, or |N x| when rhs vanishes.
        [[nodiscard]] double relative_residual(
            std::span< const double > x ) const;
    };

    // Throws when a matrix would outgrow the 32-bit indices.
    void check_nb_normal_entries( std::size_t nb_entries );

    // Consumes the coefficients (the store is empty afterwards). Coefficients
    // of rows from rhs.size() onwards are ignored. From unsorted_from
    // unknowns on, the rows of each column are left in no set order after
    // the diagonal, for solvers that need no order (sorting took a quarter
    // of the assembly of a 3D grid).
    [[nodiscard]] NormalEquations assemble_normal_equations(
        CoefficientStore& coefficients, std::vector< double > rhs,
        std::span< const double > variable_values,
        std::span< const std::uint8_t > locked, index_t unsorted_from = NO_ID );
} // namespace quarn::detail
