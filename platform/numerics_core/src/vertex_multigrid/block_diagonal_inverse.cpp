/*
 * Builds and applies the inverses of the diagonal blocks of a matrix, each block being one group
 * of unknowns. One constructor reads each block's entries from the sparse rows of its members
 * through the UnknownBlocks maps. The other reads the k × k blocks that a CopiesMatrix stores for
 * each vertex against itself. Both fill offsets_, values_ and diagonal_, indexed by block. apply
 * reads them by the block numbers of the UnknownBlocks it is given, which must match the blocks
 * the inverse was built from.
 */
#include "vertex_multigrid/block_diagonal_inverse.hpp"

#include <Eigen/Dense>

#include <corvane/basic/parallel_for.hpp>

#include "matrices/symmetric_block_inverse.hpp"

namespace
{
    using quarn::index_t;

    // Stores the inverse of a block given by its entries, n × n by rows, or
    // its inverse diagonal when the block is diagonal.
    void invert( const Eigen::MatrixXd& block, bool diagonal, double* values )
    {
        const auto size = block.rows();
        // A diagonal block needs only reciprocals; a zero or negative diagonal entry gets 0, so
        // that unknown is left out of z rather than giving an infinity.
        if ( diagonal )
        {
            for ( Eigen::Index row = 0; row < size; row++ )
            {
                values[row]
                    = block( row, row ) > 0 ? 1. / block( row, row ) : 0.;
            }
            return;
        }
        // The full inverse is written by rows, so values must have room for size² entries.
        const Eigen::MatrixXd inverse
            = quarn::detail::symmetric_block_inverse( block );
        for ( Eigen::Index row = 0; row < size; row++ )
        {
            for ( Eigen::Index column = 0; column < size; column++ )
            {
                values[row * size + column] = inverse( row, column );
            }
        }
    }
} // namespace

namespace quarn::detail
{
    void BlockDiagonalInverse::size_blocks( const UnknownBlocks& blocks )
    {
        const auto nb_blocks = blocks.nb_blocks();
        // Prefix sums of the squared block sizes; for blocks of 3 and 1 unknowns the offsets are
        // 0, 9, 10.
        offsets_.assign( std::size_t { nb_blocks } + 1, 0 );
        for ( index_t block = 0; block < nb_blocks; block++ )
        {
            const std::size_t size = blocks.size( block );
            offsets_[block + 1] = offsets_[block] + size * size;
        }
        // Space is reserved for a full square even for a block that turns out diagonal; the
        // diagonal case uses only its first n entries.
        values_.assign( offsets_.back(), 0. );
        diagonal_.assign( nb_blocks, 0 );
    }

    BlockDiagonalInverse::BlockDiagonalInverse(
        const SparseRows& matrix, const UnknownBlocks& blocks )
    {
        // Sizing comes first so that each parallel iteration writes only its own range of values_
        // and its own flag.
        size_blocks( blocks );
        parallel_for( blocks.nb_blocks(),
            [&]( index_t block )
            {
                const auto members = blocks.members( block );
                const auto size = static_cast< Eigen::Index >( members.size() );
                Eigen::MatrixXd entries = Eigen::MatrixXd::Zero( size, size );
                bool diagonal { true };
                for ( Eigen::Index row = 0; row < size; row++ )
                {
                    const auto unknown = members[row];
                    for ( auto p = matrix.row_starts[unknown];
                          p < matrix.row_starts[unknown + 1]; p++ )
                    {
                        const auto column = matrix.columns[p];
                        // Entries coupling to unknowns of other blocks are dropped; only the
                        // block's own square is inverted.
                        if ( blocks.block_of[column] != block )
                        {
                            continue;
                        }
                        const Eigen::Index local = blocks.local_index[column];
                        // Repeated entries for the same column are summed.
                        entries( row, local ) += matrix.values[p];
                        // A block is treated as diagonal only if every off-diagonal entry inside
                        // it is zero, including an explicitly stored zero.
                        diagonal = diagonal
                            && ( local == row || matrix.values[p] == 0 );
                    }
                }
                // Flags are bytes rather than std::vector<bool>, which packs neighbouring flags
                // into one word that parallel writes could not share.
                diagonal_[block] = diagonal ? 1 : 0;
                invert( entries, diagonal, values_.data() + offsets_[block] );
            } );
    }

    BlockDiagonalInverse::BlockDiagonalInverse( const CopiesMatrix& matrix )
    {
        const auto k = matrix.block_size;
        const auto nb_vertices = matrix.nb_vertices();
        // A vertex whose own block is diagonal stores k values, another
        // k²: most blocks of copies are multiples of the identity.
        diagonal_.assign( nb_vertices, 1 );
        parallel_for( nb_vertices,
            [&]( index_t vertex )
            {
                for ( auto b = matrix.row_starts[vertex];
                      b < matrix.row_starts[vertex + 1]; b++ )
                {
                    if ( matrix.columns[b] != vertex || !matrix.is_dense( b ) )
                    {
                        continue;
                    }
                    for ( index_t j = 0; j < k; j++ )
                    {
                        for ( index_t i = 0; i < k; i++ )
                        {
                            if ( i != j && matrix.entry( b, j, i ) != 0 )
                            {
                                // Each vertex is handled by one iteration, so this write touches
                                // only its own flag.
                                diagonal_[vertex] = 0;
                            }
                        }
                    }
                }
            } );
        offsets_.resize( std::size_t { nb_vertices } + 1 );
        offsets_[0] = 0;
        for ( index_t vertex = 0; vertex < nb_vertices; vertex++ )
        {
            // For k = 3, a diagonal vertex takes 3 values and another 9; the offsets are summed
            // serially once all flags are known.
            offsets_[vertex + 1] = offsets_[vertex]
                + ( diagonal_[vertex] != 0 ? std::size_t { k }
                                           : std::size_t { k } * k );
        }
        values_.resize( offsets_.back() );
        parallel_for( nb_vertices,
            [&]( index_t vertex )
            {
                const auto size = static_cast< Eigen::Index >( k );
                Eigen::MatrixXd entries = Eigen::MatrixXd::Zero( size, size );
                // Every stored block of the vertex against itself adds to the same k × k square.
                for ( auto b = matrix.row_starts[vertex];
                      b < matrix.row_starts[vertex + 1]; b++ )
                {
                    if ( matrix.columns[b] != vertex )
                    {
                        continue;
                    }
                    for ( index_t j = 0; j < k; j++ )
                    {
                        for ( index_t i = 0; i < k; i++ )
                        {
                            entries( j, i ) += matrix.entry( b, j, i );
                        }
                    }
                }
                invert( entries, diagonal_[vertex] != 0,
                    values_.data() + offsets_[vertex] );
            } );
    }

    void BlockDiagonalInverse::apply( const UnknownBlocks& blocks,
        std::span< const double > r, std::span< double > z ) const
    {
        parallel_for( blocks.nb_blocks(),
            [&]( index_t block )
            {
                const auto members = blocks.members( block );
                const auto* values = values_.data() + offsets_[block];
                if ( diagonal_[block] != 0 )
                {
                    for ( std::size_t i = 0; i < members.size(); i++ )
                    {
                        // Diagonal case: z of each member is its stored reciprocal times its
                        // residual.
                        z[members[i]] = values[i] * r[members[i]];
                    }
                    return;
                }
                const auto size = members.size();
                // Dense case: a row-major product of the stored inverse with the block's residual
                // entries.
                for ( std::size_t row = 0; row < size; row++ )
                {
                    double sum { 0 };
                    for ( std::size_t column = 0; column < size; column++ )
                    {
                        sum += values[row * size + column] * r[members[column]];
                    }
                    z[members[row]] = sum;
                }
            } );
    }
} // namespace quarn::detail
