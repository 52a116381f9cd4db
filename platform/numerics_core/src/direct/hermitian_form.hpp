#pragma once

#include <optional>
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
        // its parts free, vertex after vertex, nothing otherwise.
        [[nodiscard]] static std::optional< HermitianForm > pair_unknowns(
            const NormalEquations& normal, const VertexBlocks& blocks );

        // Complex unknown j is made of unknowns 2j (real part) and 2j + 1,
        // so a real vector by unknown is the complex one, interleaved.
        [[nodiscard]] int nb_complex_unknowns() const
        {
            return static_cast< int >( column_starts.size() ) - 1;
        }

        // Copies the normal matrix's values into H; false when the normal
        // matrix is not the real form of a Hermitian matrix (to round-off).
        [[nodiscard]] bool fill_values( const NormalEquations& normal );

        std::vector< int > column_starts;
        std::vector< int > row_indices;
        std::vector< double > values;

    private:
        HermitianForm() = default;
    };
} // namespace quarn::detail
