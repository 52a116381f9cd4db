#pragma once

#include <memory>
#include <optional>
#include <span>

#include <cholmod.h>

#include "direct/coordinate_dissection.hpp"

namespace quarn::detail
{
    enum struct FactorizationStatus
    {
        succeeded,
        not_positive_definite,
        failed
    };

    // A Hermitian positive definite matrix whose nodes make two halves that
    // meet only through a separator (the first cut of a dissection),
    // factorised on two threads. Each half is factorised with the separator,
    // ordered last, on its own; the last block B of each factor then holds
    // B B* = (separator block) - (the half's Schur update), so the factor of
    // the whole matrix's Schur complement on the separator is the dense
    // Cholesky factor of B1 B1* + B2 B2* - (separator block). Solves go
    // through both halves' factors and that dense factor: the solution of
    // one factorisation of the whole, in about half the time on two cores.
    class SplitFactorization
    {
    public:
        // Orders each half with the separator by constrained minimum degree
        // over the dissection's parts and analyses it. Nothing when the
        // dissection has no first cut or CHOLMOD fails. The matrix is
        // CHOLMOD's complex lower half, sorted, with 32-bit indices.
        [[nodiscard]] static std::optional< SplitFactorization > analyze(
            const cholmod_sparse& matrix,
            const CoordinateDissection& dissection );

        SplitFactorization( SplitFactorization&& ) noexcept;
        SplitFactorization& operator=( SplitFactorization&& ) noexcept;
        ~SplitFactorization();

        // With the matrix's current values (same pattern as analysed).
        [[nodiscard]] FactorizationStatus factorize(
            const cholmod_sparse& matrix );

        // Complex vectors, interleaved; false on failure.
        [[nodiscard]] bool solve(
            std::span< const double > rhs, std::span< double > solution );

        // Of both halves' factors and the separator's dense one.
        [[nodiscard]] double nb_nonzeros() const;
        // Real operations.
        [[nodiscard]] double flops() const;
        [[nodiscard]] std::size_t bytes() const;

    private:
        class Impl;
        explicit SplitFactorization( std::unique_ptr< Impl > impl );
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn::detail
