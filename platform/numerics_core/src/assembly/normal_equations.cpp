#include "assembly/normal_equations.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

#include <tbb/enumerable_thread_specific.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/parallel_for.hpp>

#include "assembly/coefficient_store.hpp"
#include "matrices/block_transpose.hpp"
#include "memory/huge_pages.hpp"

namespace
{
    using quarn::index_t;
    using quarn::NO_ID;

    // Entry counts index 32-bit arrays; this bound leaves room for the
    // cursors that run one past the end.
    constexpr std::size_t MAX_ENTRIES
        = std::numeric_limits< std::int32_t >::max();

    // The system's rows, compressed by row. The entry arrays are left
    // uninitialised so that their pages become resident only as they are
    // filled, while the coefficient chunks they come from are freed.
    struct RowMatrix
    {
        std::vector< index_t > row_starts;
        std::unique_ptr< index_t[] > columns;
        std::unique_ptr< double[] > values;
    };

    // Moves the coefficients of locked columns to the right-hand side and
    // sorts the others by row.
    RowMatrix build_rows( quarn::detail::CoefficientStore& coefficients,
        std::vector< double >& rhs, std::span< const double > variable_values,
        std::span< const std::uint8_t > locked )
    {
        const auto nb_rows = static_cast< index_t >( rhs.size() );
        const auto nb_variables = variable_values.size();
        RowMatrix rows;
        rows.row_starts.assign( std::size_t { nb_rows } + 1, 0 );
        std::size_t nb_entries { 0 };
        coefficients.for_each(
            [&]( const auto& coefficient )
            {
                if ( coefficient.row >= nb_rows )
                {
                    return;
                }
                if ( coefficient.column >= nb_variables )
                {
                    throw quarn::CorvaneException {
                        "[LinearSolver::solve] Column ", coefficient.column,
                        " of row ", coefficient.row,
                        " is not a variable (there are ", nb_variables, ")."
                    };
                }
                if ( locked[coefficient.column] != 0 )
                {
                    rhs[coefficient.row] -= coefficient.value
                        * variable_values[coefficient.column];
                    return;
                }
                rows.row_starts[coefficient.row + 1]++;
                nb_entries++;
            } );
        quarn::detail::check_nb_normal_entries( nb_entries );
        // Shifted by one row: row_starts[r + 1] is the fill cursor of row r
        // and ends as the start of row r + 1.
        index_t start { 0 };
        for ( index_t row = 0; row < nb_rows; row++ )
        {
            const auto count = rows.row_starts[row + 1];
            rows.row_starts[row + 1] = start;
            start += count;
        }
        rows.columns = quarn::detail::huge_page_array< index_t >( nb_entries );
        rows.values = quarn::detail::huge_page_array< double >( nb_entries );
        coefficients.consume(
            [&]( const auto& coefficient )
            {
                if ( coefficient.row >= nb_rows
                    || locked[coefficient.column] != 0 )
                {
                    return;
                }
                const auto position = rows.row_starts[coefficient.row + 1]++;
                rows.columns[position] = coefficient.column;
                rows.values[position] = coefficient.value;
            } );
        return rows;
    }

    // Sorts one row by column, adds up repeated columns and drops the
    // entries that end up zero, keeping the result at the row's start;
    // returns its new length.
    index_t merge_row( RowMatrix& rows, index_t begin, index_t end )
    {
        // Rows hold a handful of entries: insertion sort.
        for ( auto i = begin + 1; i < end; i++ )
        {
            const auto column = rows.columns[i];
            const auto value = rows.values[i];
            auto j = i;
            for ( ; j > begin && rows.columns[j - 1] > column; j-- )
            {
                rows.columns[j] = rows.columns[j - 1];
                rows.values[j] = rows.values[j - 1];
            }
            rows.columns[j] = column;
            rows.values[j] = value;
        }
        auto write = begin;
        for ( auto i = begin; i < end; )
        {
            const auto column = rows.columns[i];
            double sum { 0 };
            for ( ; i < end && rows.columns[i] == column; i++ )
            {
                sum += rows.values[i];
            }
            if ( sum != 0 )
            {
                rows.columns[write] = column;
                rows.values[write] = sum;
                write++;
            }
        }
        return write - begin;
    }

    // Merges each row (see merge_row) in parallel, closes the gaps that
    // dropped entries left, numbers the columns left as unknowns, and
    // renames the row entries to unknown numbers.
    std::vector< index_t > merge_rows_and_number_unknowns(
        RowMatrix& rows, std::size_t nb_variables )
    {
        const auto nb_rows
            = static_cast< index_t >( rows.row_starts.size() - 1 );
        std::vector< index_t > lengths( nb_rows );
        std::vector< std::uint8_t > used( nb_variables, 0 );
        quarn::parallel_for( nb_rows,
            [&]( index_t row )
            {
                const auto begin = rows.row_starts[row];
                lengths[row]
                    = merge_row( rows, begin, rows.row_starts[row + 1] );
                for ( auto i = begin; i < begin + lengths[row]; i++ )
                {
                    std::atomic_ref< std::uint8_t > { used[rows.columns[i]] }
                        .store( 1, std::memory_order_relaxed );
                }
            } );
        // Sequential: a row may move onto entries of rows before it.
        index_t write { 0 };
        for ( index_t row = 0; row < nb_rows; row++ )
        {
            const auto read = rows.row_starts[row];
            if ( read != write )
            {
                std::copy_n( rows.columns.get() + read, lengths[row],
                    rows.columns.get() + write );
                std::copy_n( rows.values.get() + read, lengths[row],
                    rows.values.get() + write );
            }
            rows.row_starts[row] = write;
            write += lengths[row];
        }
        rows.row_starts[nb_rows] = write;

        std::vector< index_t > unknown_of_variable( nb_variables, NO_ID );
        index_t nb_unknowns { 0 };
        for ( std::size_t variable = 0; variable < nb_variables; variable++ )
        {
            if ( used[variable] != 0 )
            {
                unknown_of_variable[variable] = nb_unknowns++;
            }
        }
        quarn::parallel_for( write,
            [&]( index_t i )
            { rows.columns[i] = unknown_of_variable[rows.columns[i]]; } );
        return unknown_of_variable;
    }

    // For each unknown, the rows where it appears, in increasing order.
    struct ColumnPattern
    {
        std::vector< std::size_t > column_starts;
        std::vector< index_t > rows;
    };

    // The rows of each column come out in increasing order.
    ColumnPattern transpose_pattern(
        const RowMatrix& rows, index_t nb_unknowns )
    {
        constexpr index_t NB_BLOCKS = 4;
        const auto nb_rows
            = static_cast< index_t >( rows.row_starts.size() - 1 );
        ColumnPattern pattern;
        pattern.column_starts = quarn::detail::transpose_by_blocks(
            nb_rows, nb_unknowns, NB_BLOCKS,
            [&]( index_t row, const auto& visit )
            {
                for ( auto i = rows.row_starts[row];
                      i < rows.row_starts[row + 1]; i++ )
                {
                    visit( rows.columns[i], 0 );
                }
            },
            [&]( std::size_t total ) { pattern.rows.resize( total ); },
            [&]( std::size_t slot, index_t row, std::size_t )
            { pattern.rows[slot] = row; } );
        return pattern;
    }

    // Accumulates one column of the normal matrix at a time. A slot belongs
    // to the column whose number it is marked with, so nothing needs
    // clearing between columns; mark and sum share a cache line.
    struct ColumnAccumulator
    {
        struct Slot
        {
            index_t mark { NO_ID };
            double sum { 0 };
        };

        explicit ColumnAccumulator( index_t nb_unknowns )
            : slots( nb_unknowns )
        {
        }

        std::vector< Slot > slots;
        std::vector< index_t > touched;
    };

    // Gathers, in accumulator.touched, the lower part of column `unknown` of
    // AᵀA, the diagonal first and the rest sorted when asked, and returns
    // the entry of Aᵀb.
    double accumulate_normal_column( const RowMatrix& rows,
        const ColumnPattern& pattern, std::span< const double > rhs,
        index_t unknown, bool sort, ColumnAccumulator& accumulator )
    {
        accumulator.touched.clear();
        double rhs_entry { 0 };
        for ( auto p = pattern.column_starts[unknown];
              p < pattern.column_starts[unknown + 1]; p++ )
        {
            const auto row = pattern.rows[p];
            const auto begin = rows.row_starts[row];
            const auto end = rows.row_starts[row + 1];
            auto position = begin;
            while ( rows.columns[position] != unknown )
            {
                position++;
            }
            const auto coefficient = rows.values[position];
            rhs_entry += coefficient * rhs[row];
            // Sorted rows: the entries from `unknown` on are the lower part.
            for ( auto i = position; i < end; i++ )
            {
                const auto other = rows.columns[i];
                auto& slot = accumulator.slots[other];
                if ( slot.mark != unknown )
                {
                    slot = { unknown, 0. };
                    accumulator.touched.push_back( other );
                }
                slot.sum += coefficient * rows.values[i];
            }
        }
        // The first entry met is the diagonal: the row it came from starts
        // its lower part there.
        if ( sort )
        {
            std::sort(
                accumulator.touched.begin() + 1, accumulator.touched.end() );
        }
        return rhs_entry;
    }

    // The lower columns of one block of unknowns, gathered before their
    // place in the whole matrix is known.
    struct ColumnBlock
    {
        std::vector< int > counts;
        std::vector< int > rows;
        std::vector< double > values;
    };

    // Gathers each column once, block by block in parallel, then frees the
    // system's rows before joining the blocks, so that the rows and the
    // joined matrix are never held together.
    void form_normal_matrix( RowMatrix rows, ColumnPattern pattern,
        std::span< const double > rhs, quarn::detail::NormalEquations& normal )
    {
        const auto nb_unknowns = normal.nb_unknowns;
        tbb::enumerable_thread_specific< ColumnAccumulator > accumulators {
            nb_unknowns
        };
        constexpr index_t GRAIN = 1024;
        // Lower-column entries of a 3D grid's curvature rows, to size the
        // blocks at once.
        constexpr std::size_t EXPECTED_ENTRIES_PER_COLUMN = 28;
        const auto nb_blocks = ( nb_unknowns + GRAIN - 1 ) / GRAIN;
        std::vector< ColumnBlock > blocks( nb_blocks );
        normal.rhs.resize( nb_unknowns );
        quarn::parallel_for( nb_blocks,
            [&]( index_t block_id )
            {
                auto& accumulator = accumulators.local();
                auto& block = blocks[block_id];
                const auto begin = block_id * GRAIN;
                const auto end = std::min( nb_unknowns, begin + GRAIN );
                block.counts.reserve( end - begin );
                block.rows.reserve(
                    EXPECTED_ENTRIES_PER_COLUMN * ( end - begin ) );
                block.values.reserve(
                    EXPECTED_ENTRIES_PER_COLUMN * ( end - begin ) );
                for ( auto unknown = begin; unknown < end; unknown++ )
                {
                    normal.rhs[unknown]
                        = accumulate_normal_column( rows, pattern, rhs, unknown,
                            normal.sorted_rows, accumulator );
                    block.counts.push_back(
                        static_cast< int >( accumulator.touched.size() ) );
                    for ( const auto other : accumulator.touched )
                    {
                        block.rows.push_back( static_cast< int >( other ) );
                        block.values.push_back( accumulator.slots[other].sum );
                    }
                }
            } );
        rows = {};
        pattern = {};
        accumulators.clear();

        normal.column_starts.assign( std::size_t { nb_unknowns } + 1, 0 );
        std::vector< std::size_t > block_offsets( nb_blocks + 1, 0 );
        std::size_t nb_entries { 0 };
        for ( index_t block_id = 0; block_id < nb_blocks; block_id++ )
        {
            block_offsets[block_id] = nb_entries;
            auto unknown = block_id * GRAIN;
            for ( const auto count : blocks[block_id].counts )
            {
                nb_entries += static_cast< std::size_t >( count );
                quarn::detail::check_nb_normal_entries( nb_entries );
                normal.column_starts[++unknown]
                    = static_cast< int >( nb_entries );
            }
        }
        quarn::detail::resize_with_huge_pages( normal.row_indices, nb_entries );
        quarn::detail::resize_with_huge_pages( normal.values, nb_entries );
        quarn::parallel_for( nb_blocks,
            [&]( index_t block_id )
            {
                auto& block = blocks[block_id];
                const auto offset
                    = static_cast< std::ptrdiff_t >( block_offsets[block_id] );
                std::copy( block.rows.begin(), block.rows.end(),
                    normal.row_indices.begin() + offset );
                std::copy( block.values.begin(), block.values.end(),
                    normal.values.begin() + offset );
                block = {};
            } );
    }
} // namespace

namespace quarn::detail
{
    void check_nb_normal_entries( std::size_t nb_entries )
    {
        if ( nb_entries > MAX_ENTRIES )
        {
            throw quarn::CorvaneException {
                "[LinearSolver::solve] The system has too many coefficients ",
                "(", nb_entries, ")."
            };
        }
    }

    void NormalEquations::multiply(
        std::span< const double > x, std::span< double > result ) const
    {
        std::fill( result.begin(), result.end(), 0. );
        for ( index_t column = 0; column < nb_unknowns; column++ )
        {
            for ( auto p = column_starts[column]; p < column_starts[column + 1];
                  p++ )
            {
                const auto row = static_cast< index_t >( row_indices[p] );
                result[row] += values[p] * x[column];
                if ( row != column )
                {
                    result[column] += values[p] * x[row];
                }
            }
        }
    }

    double NormalEquations::relative_residual(
        std::span< const double > x ) const
    {
        std::vector< double > product( nb_unknowns );
        multiply( x, product );
        double residual2 { 0 };
        double rhs2 { 0 };
        for ( index_t unknown = 0; unknown < nb_unknowns; unknown++ )
        {
            const auto difference = product[unknown] - rhs[unknown];
            residual2 += difference * difference;
            rhs2 += rhs[unknown] * rhs[unknown];
        }
        if ( rhs2 == 0 )
        {
            return std::sqrt( residual2 );
        }
        return std::sqrt( residual2 / rhs2 );
    }

    NormalEquations assemble_normal_equations( CoefficientStore& coefficients,
        std::vector< double > rhs, std::span< const double > variable_values,
        std::span< const std::uint8_t > locked, index_t unsorted_from )
    {
        auto rows = build_rows( coefficients, rhs, variable_values, locked );
        const auto unknown_of_variable
            = merge_rows_and_number_unknowns( rows, variable_values.size() );

        NormalEquations normal;
        for ( index_t variable = 0; variable < unknown_of_variable.size();
              variable++ )
        {
            if ( unknown_of_variable[variable] != NO_ID )
            {
                normal.variables.push_back( variable );
            }
        }
        normal.nb_unknowns = static_cast< index_t >( normal.variables.size() );
        normal.sorted_rows = normal.nb_unknowns < unsorted_from;
        auto pattern = transpose_pattern( rows, normal.nb_unknowns );
        form_normal_matrix(
            std::move( rows ), std::move( pattern ), rhs, normal );
        return normal;
    }
} // namespace quarn::detail
