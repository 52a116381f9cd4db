/*
 * Checks whether a real normal matrix is the real form of a complex Hermitian matrix and, if so,
 * builds and fills that complex matrix. pair_unknowns checks how the unknowns are laid out, takes
 * the pattern from the vertex graph and sizes the values at two doubles per entry. fill_values,
 * called afterwards with the same normal matrix, writes each complex column from the real normal
 * column. It keeps the imaginary normal column as a second copy and accepts the matrix only if
 * both copies of every entry agree within a tolerance scaled by the diagonals.
 */
#include "direct/hermitian_form.hpp"

#include <algorithm>
#include <cmath>

#include "assembly/normal_equations.hpp"
#include "memory/huge_pages.hpp"

namespace quarn::detail
{
    namespace
    {
        // Beyond summation-order round-off, relative to the bound
        // sqrt(M_aa M_bb) of an entry of a positive semi-definite matrix.
        constexpr double STRUCTURE_TOLERANCE = 1e-10;
    } // namespace

    std::optional< HermitianForm > HermitianForm::pair_unknowns(
        const NormalEquations& normal, const VertexBlocks& blocks )
    {
        // Only two-part vertex blocks can pair, and an odd count of unknowns would leave one
        // without its partner.
        if ( blocks.block_size != 2 || normal.nb_unknowns % 2 != 0 )
        {
            return std::nullopt;
        }
        // The parts of a vertex must be consecutive unknowns, real first, so
        // that the lower half of the real form holds the lower half of H.
        index_t previous_vertex { NO_ID };
        // Each pair of unknowns must hold the even and odd variables of one vertex. Vertices must
        // strictly increase from pair to pair, so no vertex repeats and complex unknown j is the
        // j-th vertex in order.
        for ( index_t real = 0; real < normal.nb_unknowns; real += 2 )
        {
            const auto real_variable = normal.variables[real];
            const auto vertex = blocks.vertex( real_variable );
            if ( vertex == NO_ID || real_variable % 2 != 0
                || normal.variables[real + 1] != real_variable + 1
                || ( previous_vertex != NO_ID && vertex <= previous_vertex ) )
            {
                return std::nullopt;
            }
            previous_vertex = vertex;
        }
        // Its nodes are then numbered as the complex unknowns.
        HermitianForm form;
        auto graph = vertex_graph( normal, blocks );
        form.column_starts = std::move( graph.column_starts );
        form.row_indices = std::move( graph.row_indices );
        // Two doubles per pattern entry, (re, im) interleaved. They stay unset until fill_values.
        resize_with_huge_pages( form.values, 2 * form.row_indices.size() );
        return form;
    }

    bool HermitianForm::fill_values( const NormalEquations& normal )
    {
        const auto nb_complex = nb_complex_unknowns();
        // Bounds |M_ab| by the diagonals. Each diagonal is read as the first stored entry of its
        // column, which is where a sorted lower-half column keeps it. Example: diagonals 4 and 9
        // give 6, so the tolerance is 6e-10.
        const auto entry_bound = [&]( index_t a, index_t b )
        {
            const auto& values = normal.values;
            const auto& starts = normal.column_starts;
            return std::sqrt(
                std::abs( values[starts[a]] ) * std::abs( values[starts[b]] ) );
        };
        // Entry of H holding each complex row in the current column, or -1. It is marked per
        // column and cleared after it.
        std::vector< int > position( nb_complex, -1 );
        // The imaginary column's view of each entry: (R, -S).
        std::vector< double > check;
        // Zeroed because only entries stored in the normal matrix get written, and any other
        // pattern entry must read as zero.
        std::fill( values.begin(), values.end(), 0. );
        for ( int column = 0; column < nb_complex; column++ )
        {
            const auto begin = column_starts[column];
            const auto end = column_starts[column + 1];
            for ( auto entry = begin; entry < end; entry++ )
            {
                position[row_indices[entry]] = entry;
            }
            check.assign( 2 * static_cast< std::size_t >( end - begin ), 0. );
            const auto scatter = [&]( index_t unknown, bool into_check )
            {
                for ( auto entry = normal.column_starts[unknown];
                      entry < normal.column_starts[unknown + 1]; entry++ )
                {
                    const auto row = static_cast< index_t >(
                        normal
                            .row_indices[static_cast< std::size_t >( entry )] );
                    // Normal row r lies in complex row r / 2. If that row is not in this column of
                    // H, the normal matrix does not fit the pairing.
                    const auto target = position[row / 2];
                    if ( target < 0 )
                    {
                        return false;
                    }
                    // Odd rows are imaginary parts. Row 2j + 1 of real column 2j lands in the
                    // diagonal's imaginary slot, where S_jj must vanish.
                    const auto part = row % 2 == 1;
                    const auto value
                        = normal.values[static_cast< std::size_t >( entry )];
                    if ( into_check )
                    {
                        // M[im_i, im_j] = R_ij, M[re_i, im_j] = -S_ij.
                        check[2 * static_cast< std::size_t >( target - begin )
                            + ( part ? 0 : 1 )]
                            = part ? value : -value;
                    }
                    else
                    {
                        // M[re_i, re_j] = R_ij, M[im_i, re_j] = S_ij.
                        values[2 * static_cast< std::size_t >( target )
                            + ( part ? 1 : 0 )]
                            = value;
                    }
                }
                return true;
            };
            const auto real = 2 * static_cast< index_t >( column );
            const auto imaginary = real + 1;
            // The real column writes H itself. The imaginary column, which should hold the same
            // numbers, only fills the check copy.
            if ( !scatter( real, false ) || !scatter( imaginary, true ) )
            {
                return false;
            }
            for ( auto entry = begin; entry < end; entry++ )
            {
                const auto row = row_indices[entry];
                const auto tolerance = STRUCTURE_TOLERANCE
                    * entry_bound( 2 * static_cast< index_t >( row ), real );
                const auto local
                    = 2 * static_cast< std::size_t >( entry - begin );
                const auto* value
                    = &values[2 * static_cast< std::size_t >( entry )];
                // The diagonal of H is real; its imaginary column holds no
                // entry above it, hence nothing to compare there.
                const auto imaginary_mismatch = row == column
                    ? std::abs( value[1] )
                    : std::abs( value[1] - check[local + 1] );
                // A single mismatch in either part rejects the whole matrix.
                if ( std::abs( value[0] - check[local] ) > tolerance
                    || imaginary_mismatch > tolerance )
                {
                    return false;
                }
                // Only this column's rows were marked, so clearing them here returns every
                // position to -1.
                position[row] = -1;
            }
        }
        return true;
    }

} // namespace quarn::detail
