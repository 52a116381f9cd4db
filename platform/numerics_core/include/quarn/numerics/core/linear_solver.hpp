#pragma once

#include <memory>
#include <vector>

#include <corvane/basic/common.hpp>

namespace quarn
{
    namespace detail
    {
        // The one door into the solver's private state, for the library's
        // own functions (defined where the state is).
        struct LinearSolverAccess;
    } // namespace detail

    // Sparse least-squares solver: finds the variables minimising the sum of
    // squared row residuals, some variables being locked to given values.
    // Every system of equations of the libraries goes through it.
    //
    // Rows are collected as coefficients and turned into normal equations
    // over the free variables only in solve(), which consumes them. These
    // are factorised by sparse Cholesky when the factor is small and cheap
    // enough (2D grids, surfaces), and otherwise solved by preconditioned
    // conjugate gradients warm-started from the current values (3D grids
    // and meshes, very large systems); see internal::LinearSolverSettings for
    // the criteria.
    //
    // set_variable() on distinct indices and variable() may be called from
    // several threads at once.
    class LinearSolver
    {
    public:
        struct Coefficient
        {
            index_t row;
            index_t column;
            double value;
        };

        explicit LinearSolver( index_t nb_variables );
        ~LinearSolver();
        LinearSolver( LinearSolver&& other ) noexcept;
        LinearSolver& operator=( LinearSolver&& other ) noexcept;
        LinearSolver( const LinearSolver& ) = delete;
        LinearSolver& operator=( const LinearSolver& ) = delete;

        // Imposed value of a variable about to be locked, or starting value
        // of a free one (variables start at 0).
        void set_variable( index_t index, double value );

        void lock_variable( index_t index );

        [[nodiscard]] bool is_variable_locked( index_t index ) const;

        // Starts an empty system of nb_rows rows; variable values and locks
        // are kept.
        void create_system( index_t nb_rows );

        // Adds to the matrix entry: coefficients given twice add up.
        void add_coefficient( const Coefficient& coefficient );

        void add_coefficient( index_t row, index_t column, double value );

        // Sets (does not add to) the right-hand side of the row.
        void add_rhs( index_t row, double value );

        // Rows from nb_rows onwards are dropped with their coefficients.
        void resize_nb_rows( index_t nb_rows );

        // Free variables that appear in no equation keep their value. The
        // directions that a rank-deficient system leaves free keep their
        // starting value too, in the norm weighted by the diagonal of AᵀA
        // (to about 1e-4 relative with the factorisation). Returns whether
        // the solve converged; the values are finite in any case.
        bool solve();

        [[nodiscard]] double variable( index_t index ) const;

    private:
        friend struct detail::LinearSolverAccess;

        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
