#pragma once

#include <optional>
#include <span>
#include <vector>

#include "assembly/vertex_blocks.hpp"
#include "direct/vertex_graph.hpp"

namespace quarn::detail
{
    struct NormalEquations;

    // A normal matrix whose unknowns pair up as the real and imaginary parts
    // of complex unknowns, [re im] of a vertex, is the real form
    // [[R, -S], [S, R]] of the Hermitian matrix H = R + iS when its rows are
    // complex rows split in two (a conformal map's Cauchy-Riemann rows).
    // Factorising H costs half the memory and half the operations of the
    // real form. Lower half with diagonal, compressed by column with sorted
    // rows, values interleaved (re, im), as CHOLMOD reads a complex matrix.
    class HermitianForm
    {
    public:
        // The pairing when every unknown belongs to a vertex that has both
        // its parts free, nothing otherwise.
        [[nodiscard]] static std::optional< HermitianForm > pair_unknowns(
            const NormalEquations& normal, const VertexBlocks& blocks );

        [[nodiscard]] int nb_complex_unknowns() const
        {
            return static_cast< int >( real_unknown_.size() );
        }

        // Copies the normal matrix's values into H; false when the normal
        // matrix is not the real form of a Hermitian matrix (to round-off).
        [[nodiscard]] bool fill_values( const NormalEquations& normal );

        // Real vector (by unknown) to complex vector (interleaved), and back.
        void to_complex(
            std::span< const double > real, std::span< double > complex ) const;
        void to_real(
            std::span< const double > complex, std::span< double > real ) const;

        std::vector< int > column_starts;
        std::vector< int > row_indices;
        std::vector< double > values;

    private:
        HermitianForm() = default;

        std::vector< index_t > real_unknown_;
        std::vector< index_t > imaginary_unknown_;
        // Complex unknown of each real unknown.
        std::vector< int > complex_of_;
    };
} // namespace quarn::detail
