/*
 * Builds and applies the normal matrix of a least-squares system: weighted second-difference rows
 * along given directions over nodes on an integer grid, AᵀA, plus sparse coefficient rows C, whose
 * CᵀC is kept as a separate correction. create checks the geometry, maps positions to a box and
 * precomputes the neighbour slots and the full stencil. set_system must run next: it marks the
 * active variables, flags interior rows in masks_, groups border rows into classes of identical
 * entries, and builds the correction and the normal right-hand side. multiply, diagonal,
 * absolute_row_sums and the rest then read that shared state, over active variables only.
 */
#include "stencil/stencil_normal_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include <corvane/basic/parallel_for.hpp>

#include "assembly/coefficient_store.hpp"
#include "stencil/stencil_blocks.hpp"

namespace
{
    using quarn::index_t;
    using quarn::NO_ID;

    // Coefficients of a second-difference row at -1, 0 and +1 steps.
    constexpr std::array< double, 3 > ROW_COEFFICIENTS { 1., -2., 1. };

    // Coefficient of a coefficient row, once merged by column.
    struct RowEntry
    {
        index_t column;
        double value;
    };
} // namespace

namespace quarn::detail
{
    std::optional< StencilNormalMatrix > StencilNormalMatrix::create(
        index_t dimension, std::span< const index_t > positions,
        internal::GridStencilRows rows )
    {
        const auto nb_directions = rows.directions.size();
        // Each mask is one variable, so positions must hold exactly dimension coordinates per
        // mask; a dimension outside 1 to 3, no positions, no directions, too many directions or a
        // weight count differing from the direction count gives no matrix.
        if ( dimension == 0 || dimension > 3 || positions.empty()
            || nb_directions == 0
            || nb_directions > internal::GridStencilRows::MAX_DIRECTIONS
            || rows.weights.size() != nb_directions
            || positions.size() != std::size_t { dimension } * rows.masks.size() )
        {
            return std::nullopt;
        }
        StencilNormalMatrix matrix;
        matrix.dimension_ = dimension;
        matrix.positions_ = positions;
        const auto nb_variables = static_cast< index_t >( rows.masks.size() );
        // Bounding box of the positions per axis, so that each node gets a linear index inside it.
        std::array< std::int64_t, 3 > highest {};
        matrix.lowest_.fill( std::numeric_limits< std::int64_t >::max() );
        highest.fill( std::numeric_limits< std::int64_t >::min() );
        for ( std::size_t i = 0; i < positions.size(); i++ )
        {
            const auto axis = i % dimension;
            const auto p = static_cast< std::int64_t >( positions[i] );
            matrix.lowest_[axis] = std::min( matrix.lowest_[axis], p );
            highest[axis] = std::max( highest[axis], p );
        }
        // Axis 0 varies fastest; unused axes get extent 1. Example: 2D positions spanning x 0..3
        // and y 0..1 give extents 4, 2, 1, strides 1, 4, 8 and volume 8.
        std::int64_t volume { 1 };
        for ( index_t axis = 0; axis < 3; axis++ )
        {
            matrix.extent_[axis]
                = axis < dimension ? highest[axis] - matrix.lowest_[axis] + 1 : 1;
            if ( axis >= dimension )
            {
                matrix.lowest_[axis] = 0;
            }
            matrix.strides_[axis] = volume;
            volume *= matrix.extent_[axis];
        }
        // When the nodes fill the box and variable v sits at linear index v, variable and linear
        // index coincide and no lookup table is kept; an empty variable_of_linear_ marks this
        // lattice order everywhere below.
        auto in_order = volume == nb_variables;
        for ( index_t v = 0; v < nb_variables && in_order; v++ )
        {
            std::int64_t linear { 0 };
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                linear += ( static_cast< std::int64_t >(
                                positions[std::size_t { v } * dimension + axis] )
                               - matrix.lowest_[axis] )
                    * matrix.strides_[axis];
            }
            in_order = linear == v;
        }
        if ( !in_order )
        {
            // Holes in the box stay NO_ID, so neighbour lookups can land on no variable even
            // inside the box.
            matrix.variable_of_linear_.assign(
                static_cast< std::size_t >( volume ), NO_ID );
            for ( index_t v = 0; v < nb_variables; v++ )
            {
                std::int64_t linear { 0 };
                for ( index_t axis = 0; axis < dimension; axis++ )
                {
                    linear += ( static_cast< std::int64_t >( positions
                                        [std::size_t { v } * dimension + axis] )
                                   - matrix.lowest_[axis] )
                        * matrix.strides_[axis];
                }
                auto& slot
                    = matrix.variable_of_linear_[static_cast< std::size_t >(
                        linear )];
                // Two variables at one position give no matrix.
                if ( slot != NO_ID )
                {
                    return std::nullopt;
                }
                slot = v;
            }
        }
        matrix.directions_ = std::move( rows.directions );
        matrix.weights_ = std::move( rows.weights );
        matrix.masks_ = std::move( rows.masks );
        matrix.active_.assign( nb_variables, 0 );

        // Slots: the offsets k d for k in -2..2, the node itself first.
        matrix.slot_offsets_.push_back( { 0, 0, 0 } );
        for ( std::size_t d = 0; d < nb_directions; d++ )
        {
            std::array< std::uint8_t, 5 > slots {};
            for ( int k = -2; k <= 2; k++ )
            {
                std::array< int, 3 > offset {};
                for ( index_t axis = 0; axis < 3; axis++ )
                {
                    offset[axis] = axis < dimension
                        ? k * matrix.directions_[d][axis]
                        : 0;
                }
                // Offsets shared by several directions get one slot. Example: 2D directions (1,0)
                // and (0,1) give slot 0 plus four per direction, nine in all; step 0 of every
                // direction maps to slot 0.
                const auto found = std::find( matrix.slot_offsets_.begin(),
                    matrix.slot_offsets_.end(), offset );
                slots[k + 2] = static_cast< std::uint8_t >(
                    found - matrix.slot_offsets_.begin() );
                if ( found == matrix.slot_offsets_.end() )
                {
                    matrix.slot_offsets_.push_back( offset );
                }
            }
            matrix.slot_of_step_.push_back( slots );
        }
        // Linear offsets may be negative; they are only added to a node after its moved position
        // is known to be inside the box.
        for ( const auto& offset : matrix.slot_offsets_ )
        {
            std::int64_t linear { 0 };
            for ( index_t axis = 0; axis < 3; axis++ )
            {
                linear += offset[axis] * matrix.strides_[axis];
            }
            matrix.slot_linear_offsets_.push_back( linear );
        }
        // Every node of every row must be a variable.
        bool consistent { true };
        // Later code reads the nodes at c - d and c + d of any row centred at c without checking
        // them, which this check makes sound.
        for ( index_t v = 0; v < nb_variables && consistent; v++ )
        {
            for ( std::size_t d = 0; d < nb_directions; d++ )
            {
                if ( matrix.has_row( v, d )
                    && ( matrix.variable_at( v, d, -1 ) == NO_ID
                        || matrix.variable_at( v, d, 1 ) == NO_ID ) )
                {
                    consistent = false;
                    break;
                }
            }
        }
        if ( !consistent )
        {
            return std::nullopt;
        }
        // Full stencil of a row whose neighbourhood is complete. Example: one direction of weight
        // w gives w² times 1, -4, 6, -4, 1 at offsets -2 to 2; the centre is 1 + 4 + 1 from the
        // three rows holding the node.
        matrix.interior_stencil_.assign( matrix.slot_offsets_.size(), 0. );
        for ( std::size_t d = 0; d < nb_directions; d++ )
        {
            const auto squared = matrix.weights_[d] * matrix.weights_[d];
            // The node at step i of the row centred on it minus i d.
            for ( int i = -1; i <= 1; i++ )
            {
                for ( int k = -1; k <= 1; k++ )
                {
                    matrix.interior_stencil_[matrix.slot_of_step_[d][k - i + 2]]
                        += squared * ROW_COEFFICIENTS[i + 1]
                        * ROW_COEFFICIENTS[k + 1];
                }
            }
        }
        return matrix;
    }

    index_t StencilNormalMatrix::variable_at(
        index_t variable, std::size_t d, int steps ) const
    {
        // NO_ID when the moved node leaves the box or lands on a hole.
        return variable_moved( variable, directions_[d], steps );
    }

    index_t StencilNormalMatrix::variable_moved( index_t variable,
        const std::array< int, 3 >& offset, int steps ) const
    {
        std::int64_t linear { 0 };
        // Only the first dimension_ axes are tested; offsets on the others are zero.
        for ( index_t axis = 0; axis < dimension_; axis++ )
        {
            const auto p
                = static_cast< std::int64_t >(
                      positions_[std::size_t { variable } * dimension_ + axis] )
                - lowest_[axis] + steps * offset[axis];
            if ( p < 0 || p >= extent_[axis] )
            {
                return NO_ID;
            }
            linear += p * strides_[axis];
        }
        return variable_of_linear_.empty()
            ? static_cast< index_t >( linear )
            : variable_of_linear_[static_cast< std::size_t >( linear )];
    }

    // Fills one variable or NO_ID per slot, slot 0 being the row itself.
    void StencilNormalMatrix::slot_variables(
        index_t row, std::array< index_t, MAX_SLOTS >& variables ) const
    {
        std::array< std::int64_t, 3 > at {};
        std::int64_t linear { 0 };
        for ( index_t axis = 0; axis < dimension_; axis++ )
        {
            at[axis] = static_cast< std::int64_t >(
                           positions_[std::size_t { row } * dimension_ + axis] )
                - lowest_[axis];
            linear += at[axis] * strides_[axis];
        }
        variables[0] = row;
        for ( std::size_t slot = 1; slot < slot_offsets_.size(); slot++ )
        {
            const auto& offset = slot_offsets_[slot];
            auto inside = true;
            for ( index_t axis = 0; axis < dimension_; axis++ )
            {
                // The box test must come before adding the linear offset: a step past one side of
                // the box would otherwise wrap onto a valid index of the next line.
                const auto p = at[axis] + offset[axis];
                inside = inside && p >= 0 && p < extent_[axis];
            }
            if ( !inside )
            {
                variables[slot] = NO_ID;
                continue;
            }
            const auto moved = static_cast< std::size_t >(
                linear + slot_linear_offsets_[slot] );
            variables[slot] = variable_of_linear_.empty()
                ? static_cast< index_t >( moved )
                : variable_of_linear_[moved];
        }
    }

    // Gives the row's entries and columns, in slot order on the interior and border-class paths;
    // row must be an active row, since a classified lookup expects it in border_rows_.
    std::size_t StencilNormalMatrix::stencil_row( index_t row,
        std::array< double, MAX_SLOTS >& entries,
        std::array< index_t, MAX_SLOTS >& columns ) const
    {
        const auto nb_slots = slot_offsets_.size();
        if ( is_interior( row ) )
        {
            const auto in_lattice_order = variable_of_linear_.empty();
            for ( std::size_t slot = 0; slot < nb_slots; slot++ )
            {
                entries[slot] = interior_stencil_[slot];
                // In lattice order a neighbour's variable is its linear index, so the column is
                // the row plus the slot's linear offset.
                columns[slot] = slot == 0 ? row
                    : in_lattice_order
                    ? static_cast< index_t >( row + slot_linear_offsets_[slot] )
                    : variable_at_offset( row, slot );
            }
            return nb_slots;
        }
        if ( classified_ )
        {
            // border_rows_ is ascending, so a binary search finds the row's class.
            const auto found = std::lower_bound(
                border_rows_.begin(), border_rows_.end(), row );
            const auto row_class = border_classes_[static_cast< std::size_t >(
                found - border_rows_.begin() )];
            std::size_t nb_entries { 0 };
            for ( auto p = class_starts_[row_class];
                  p < class_starts_[row_class + 1]; p++ )
            {
                entries[nb_entries] = class_values_[p];
                // Adding linear offsets is valid because classes exist only in lattice order and
                // hold only slots whose neighbour was inside the box and active.
                columns[nb_entries] = static_cast< index_t >(
                    row + slot_linear_offsets_[class_slots_[p]] );
                nb_entries++;
            }
            return nb_entries;
        }
        std::array< std::uint8_t, MAX_SLOTS > slots;
        return border_row( row, entries, columns, slots );
    }

    // Sums, per slot, the contributions of every stencil row that holds this node. Example: at the
    // first node of a 1D line of weight w, where only the row centred one step on exists, the
    // entries are w² times 1, -2, 1 at offsets 0, +1, +2.
    std::size_t StencilNormalMatrix::border_row( index_t row,
        std::array< double, MAX_SLOTS >& entries,
        std::array< index_t, MAX_SLOTS >& columns,
        std::array< std::uint8_t, MAX_SLOTS >& slots ) const
    {
        const auto nb_slots = slot_offsets_.size();
        std::array< index_t, MAX_SLOTS > around;
        slot_variables( row, around );
        std::array< double, MAX_SLOTS > sums {};
        std::array< bool, MAX_SLOTS > touched {};
        for ( std::size_t d = 0; d < directions_.size(); d++ )
        {
            const auto squared = weights_[d] * weights_[d];
            // The rows centred at row - i d hold the row's node at step i.
            for ( int i = -1; i <= 1; i++ )
            {
                // Slot of step -i is the node at row - i d, the centre of that row.
                const auto centre = around[slot_of_step_[d][2 - i]];
                if ( centre == NO_ID || !has_row( centre, d ) )
                {
                    continue;
                }
                for ( int k = -1; k <= 1; k++ )
                {
                    const auto slot = slot_of_step_[d][k - i + 2];
                    sums[slot] += squared * ROW_COEFFICIENTS[i + 1]
                        * ROW_COEFFICIENTS[k + 1];
                    touched[slot] = true;
                }
            }
        }
        std::size_t nb_entries { 0 };
        for ( std::size_t slot = 0; slot < nb_slots; slot++ )
        {
            // Touched slots are kept even when their sum cancels to zero, so the pattern depends
            // on the rows present, not on the values.
            if ( !touched[slot] )
            {
                continue;
            }
            const auto column = around[slot];
            // Dropping inactive columns restricts the matrix to the active variables.
            if ( column == NO_ID || !is_active( column ) )
            {
                continue;
            }
            entries[nb_entries] = sums[slot];
            columns[nb_entries] = column;
            // The slot of each kept entry lets classify_border_rows build a pattern.
            slots[nb_entries] = static_cast< std::uint8_t >( slot );
            nb_entries++;
        }
        return nb_entries;
    }

    // Product of one row with x. With all_columns true, inactive columns are read too, which
    // set_system uses to move locked values to the right-hand side.
    template < bool all_columns >
    double StencilNormalMatrix::stencil_product(
        index_t row, std::span< const double > x ) const
    {
        if constexpr ( !all_columns )
        {
            if ( is_interior( row ) )
            {
                double sum { 0 };
                if ( variable_of_linear_.empty() )
                {
                    // Lattice order lets the neighbours be read at fixed pointer offsets from the
                    // row.
                    const auto* centre = x.data() + row;
                    for ( std::size_t slot = 0; slot < interior_stencil_.size();
                          slot++ )
                    {
                        sum += interior_stencil_[slot]
                            * centre[slot_linear_offsets_[slot]];
                    }
                    return sum;
                }
                for ( std::size_t slot = 0; slot < interior_stencil_.size();
                      slot++ )
                {
                    sum += interior_stencil_[slot]
                        * x[variable_at_offset( row, slot )];
                }
                return sum;
            }
        }
        std::array< index_t, MAX_SLOTS > around;
        slot_variables( row, around );
        double sum { 0 };
        // Inactive columns count as zero unless all_columns is set.
        const auto value = [&]( index_t variable )
        {
            return all_columns || is_active( variable ) ? x[variable] : 0.;
        };
        for ( std::size_t d = 0; d < directions_.size(); d++ )
        {
            // The row centred at row - i d reaches from row - (i + 1) d to
            // row - (i - 1) d.
            const auto& slots = slot_of_step_[d];
            for ( int i = -1; i <= 1; i++ )
            {
                const auto centre = around[slots[2 - i]];
                if ( centre == NO_ID || !has_row( centre, d ) )
                {
                    continue;
                }
                // Applies each row's second difference to x once instead of expanding the
                // five-slot stencil, which gives the same sum for border rows where some rows are
                // missing.
                const auto difference = value( around[slots[1 - i]] )
                    - 2. * value( centre ) + value( around[slots[3 - i]] );
                sum += weights_[d] * weights_[d] * ROW_COEFFICIENTS[i + 1]
                    * difference;
            }
        }
        return sum;
    }

    // A row is interior when it is active, all three rows holding it exist in every direction and
    // every slot neighbour is an active variable; only then does the full interior stencil equal
    // its border_row result.
    void StencilNormalMatrix::mark_interior_rows()
    {
        const auto nb_slots = slot_offsets_.size();
        // Found first, set after: a row's test reads its neighbours' masks,
        // which must not change meanwhile.
        std::vector< std::uint8_t > interior( nb_rows(), 0 );
        parallel_for( nb_rows(),
            [&]( index_t v )
            {
                if ( !is_active( v ) )
                {
                    return;
                }
                std::array< index_t, MAX_SLOTS > around;
                slot_variables( v, around );
                for ( std::size_t d = 0; d < directions_.size(); d++ )
                {
                    for ( int i = -1; i <= 1; i++ )
                    {
                        // A missing row here would make the interior stencil count a row that does
                        // not exist.
                        const auto centre = around[slot_of_step_[d][2 - i]];
                        if ( centre == NO_ID || !has_row( centre, d ) )
                        {
                            return;
                        }
                    }
                }
                for ( std::size_t slot = 1; slot < nb_slots; slot++ )
                {
                    const auto other = around[slot];
                    // An inactive neighbour would be read by the interior fast path without being
                    // zeroed.
                    if ( other == NO_ID || !is_active( other ) )
                    {
                        return;
                    }
                }
                interior[v] = 1;
            } );
        parallel_for( nb_rows(),
            [&]( index_t v )
            {
                masks_[v] = static_cast< std::uint16_t >(
                    ( masks_[v] & ~INTERIOR_BIT )
                    | ( interior[v] != 0 ? INTERIOR_BIT : 0u ) );
            } );
    }

    // Groups the active non-interior rows by identical entries, so multiply can apply a shared
    // list of slots and values per class.
    void StencilNormalMatrix::classify_border_rows()
    {
        // Reset first, so an early return leaves the matrix unclassified and every later path
        // falls back to border_row.
        classified_ = false;
        border_rows_.clear();
        border_classes_.clear();
        class_starts_.assign( 1, 0 );
        class_slots_.clear();
        class_values_.clear();
        // Class columns are found by linear offsets, which needs lattice order.
        if ( !variable_of_linear_.empty() )
        {
            return;
        }
        // Each block names its own patterns in row order; the blocks'
        // names are then merged in block order, so that a class is
        // numbered by its first row whatever the threads.
        constexpr index_t BLOCK_ROWS = 4096;
        const auto size = nb_rows();
        // Rounds up: 10000 rows give three blocks, the last holding 1808 rows.
        const auto nb_blocks = ( size + BLOCK_ROWS - 1 ) / BLOCK_ROWS;
        struct Block
        {
            std::vector< index_t > rows;
            std::vector< index_t > local_classes;
            std::vector< std::string > patterns;
        };
        std::vector< Block > blocks( nb_blocks );
        parallel_for_blocks( nb_blocks,
            [&]( index_t b )
            {
                auto& block = blocks[b];
                std::map< std::string, index_t > seen;
                const auto end = std::min( size, ( b + 1 ) * BLOCK_ROWS );
                for ( auto v = b * BLOCK_ROWS; v < end; v++ )
                {
                    if ( !is_active( v ) || is_interior( v ) )
                    {
                        continue;
                    }
                    std::array< double, MAX_SLOTS > entries;
                    std::array< index_t, MAX_SLOTS > columns;
                    std::array< std::uint8_t, MAX_SLOTS > slots;
                    const auto nb_entries
                        = border_row( v, entries, columns, slots );
                    // Each entry becomes its slot byte followed by the bytes of its value, so two
                    // rows share a pattern only when slots and values match bit for bit.
                    std::string pattern(
                        nb_entries * ( 1 + sizeof( double ) ), '\0' );
                    for ( std::size_t e = 0; e < nb_entries; e++ )
                    {
                        auto* at = pattern.data() + e * ( 1 + sizeof( double ) );
                        at[0] = static_cast< char >( slots[e] );
                        std::memcpy( at + 1, &entries[e], sizeof( double ) );
                    }
                    // A new pattern takes the next local number, so local numbers follow the first
                    // row showing each pattern.
                    const auto [found, inserted] = seen.emplace(
                        pattern, static_cast< index_t >( block.patterns.size() ) );
                    if ( inserted )
                    {
                        block.patterns.push_back( std::move( pattern ) );
                    }
                    block.rows.push_back( v );
                    block.local_classes.push_back( found->second );
                }
            } );
        // Serial merge in block order: the global number is the count of classes before insertion,
        // so classes are numbered 0, 1, 2 by first row whatever the thread count.
        std::map< std::string, index_t > classes;
        for ( auto& block : blocks )
        {
            std::vector< index_t > global( block.patterns.size() );
            for ( std::size_t k = 0; k < block.patterns.size(); k++ )
            {
                const auto& pattern = block.patterns[k];
                const auto [found, inserted] = classes.emplace(
                    pattern, static_cast< index_t >( classes.size() ) );
                global[k] = found->second;
                if ( !inserted )
                {
                    continue;
                }
                const auto nb_entries = pattern.size() / ( 1 + sizeof( double ) );
                for ( std::size_t e = 0; e < nb_entries; e++ )
                {
                    const auto* at = pattern.data() + e * ( 1 + sizeof( double ) );
                    double value;
                    std::memcpy( &value, at + 1, sizeof( double ) );
                    // class_starts_ was reset to one leading zero, so after each class it marks
                    // where the next begins.
                    class_slots_.push_back( static_cast< std::uint8_t >( at[0] ) );
                    class_values_.push_back( value );
                }
                class_starts_.push_back( class_slots_.size() );
            }
            for ( std::size_t r = 0; r < block.rows.size(); r++ )
            {
                // Blocks and their rows are taken in order, so border_rows_ ends up ascending, as
                // stencil_row and multiply require.
                border_rows_.push_back( block.rows[r] );
                border_classes_.push_back( global[block.local_classes[r]] );
            }
            // Frees the block's memory as soon as it is merged.
            block = {};
        }
        classified_ = true;
    }

    // Must run after create and before any product: sets active_, interior flags, border classes,
    // the CᵀC correction and normal_rhs, and returns the number of active variables. Each
    // coefficient column must be below nb_rows.
    index_t StencilNormalMatrix::set_system(
        const CoefficientStore& coefficients, std::span< const double > rhs,
        std::span< const double > values,
        std::span< const std::uint8_t > locked,
        std::vector< double >& normal_rhs )
    {
        const auto size = nb_rows();
        // The coefficient rows, whole, in row order: they are few beside
        // the grid, so a plain sort keeps the sums in one order.
        std::vector< LinearSolver::Coefficient > entries;
        coefficients.for_each(
            [&]( const LinearSolver::Coefficient& coefficient )
            {
                // Coefficients beyond the right-hand side or equal to zero are ignored.
                if ( coefficient.row < rhs.size() && coefficient.value != 0 )
                {
                    entries.push_back( coefficient );
                }
            } );
        // Stable, so repeated coefficients of one cell keep their order and are summed the same
        // way on each run.
        std::stable_sort( entries.begin(), entries.end(),
            []( const auto& a, const auto& b )
            {
                return a.row != b.row ? a.row < b.row : a.column < b.column;
            } );
        // Repeated columns of a row add up; those that cancel are no
        // coefficient.
        std::size_t nb_merged { 0 };
        for ( const auto& entry : entries )
        {
            // Example: (r, c, 2), (r, c, -2), (r, e, 1) first merges to (r, c, 0); when (r, e, 1)
            // arrives the zero is overwritten, leaving only (r, e, 1).
            if ( nb_merged > 0 && entries[nb_merged - 1].row == entry.row
                && entries[nb_merged - 1].column == entry.column )
            {
                entries[nb_merged - 1].value += entry.value;
                continue;
            }
            if ( nb_merged > 0 && entries[nb_merged - 1].value == 0 )
            {
                nb_merged--;
            }
            entries[nb_merged++] = entry;
        }
        // The last merged entry has no successor to trigger the check above.
        if ( nb_merged > 0 && entries[nb_merged - 1].value == 0 )
        {
            nb_merged--;
        }
        entries.resize( nb_merged );
        std::vector< std::uint8_t > in_rows( size, 0 );
        for ( const auto& entry : entries )
        {
            in_rows[entry.column] = 1;
        }
        // A variable is active when it is not locked and appears in a coefficient row or in some
        // existing stencil row; others get zero rows.
        parallel_for( size,
            [&]( index_t v )
            {
                if ( locked[v] != 0 )
                {
                    return;
                }
                auto used = in_rows[v] != 0;
                for ( std::size_t d = 0; d < directions_.size() && !used; d++ )
                {
                    for ( int i = -1; i <= 1 && !used; i++ )
                    {
                        // variable_at with -i reaches the node at v - i d, the centre of a row
                        // holding v at step i.
                        const auto centre
                            = i == 0 ? v : variable_at( v, d, -i );
                        used = centre != NO_ID && has_row( centre, d );
                    }
                }
                active_[v] = used ? 1 : 0;
            } );
        in_rows = {};
        // Interior marking reads active_, and classification reads the interior flags, so these
        // two follow the activity pass in this order.
        mark_interior_rows();
        classify_border_rows();

        // Each row's right-hand side less its locked columns; the locked
        // columns dropped.
        std::vector< double > row_rhs;
        std::vector< std::size_t > row_starts { 0 };
        std::size_t nb_free { 0 };
        // Compaction in place is sound because nb_free never exceeds end.
        for ( std::size_t begin = 0; begin < entries.size(); )
        {
            const auto row = entries[begin].row;
            auto b = rhs[row];
            auto end = begin;
            for ( ; end < entries.size() && entries[end].row == row; end++ )
            {
                const auto& entry = entries[end];
                // Locked columns move to the right-hand side with their given values.
                if ( locked[entry.column] != 0 )
                {
                    b -= entry.value * values[entry.column];
                    continue;
                }
                entries[nb_free++] = entry;
            }
            // row_rhs and row_starts are indexed by coefficient row in sorted order, not by the
            // original row number.
            row_rhs.push_back( b );
            row_starts.push_back( nb_free );
            begin = end;
        }
        entries.resize( nb_free );
        // By column: (column, entry), the entries of a column in row order.
        std::vector< std::pair< index_t, std::size_t > > by_column;
        by_column.reserve( entries.size() );
        for ( std::size_t e = 0; e < entries.size(); e++ )
        {
            by_column.emplace_back( entries[e].column, e );
        }
        // Pairs sort by column, then by entry index; entries are in row order, so each column's
        // entries follow row order.
        std::sort( by_column.begin(), by_column.end() );
        std::vector< std::size_t > row_of_entry( entries.size() );
        for ( std::size_t r = 0; r + 1 < row_starts.size(); r++ )
        {
            std::fill( row_of_entry.begin()
                           + static_cast< std::ptrdiff_t >( row_starts[r] ),
                row_of_entry.begin()
                    + static_cast< std::ptrdiff_t >( row_starts[r + 1] ),
                r );
        }
        std::vector< std::size_t > column_starts;
        corrected_.clear();
        // corrected_ lists each free column used by a coefficient row, ascending and without
        // repeats.
        for ( std::size_t k = 0; k < by_column.size(); k++ )
        {
            if ( k == 0 || by_column[k].first != by_column[k - 1].first )
            {
                corrected_.push_back( by_column[k].first );
                column_starts.push_back( k );
            }
        }
        column_starts.push_back( by_column.size() );

        // Row u of CᵀC gathers the rows holding u, in row order, so that
        // each sum comes out the same whatever the threads.
        normal_rhs.assign( size, 0. );
        const auto nb_corrected = static_cast< index_t >( corrected_.size() );
        std::vector< std::vector< RowEntry > > corrected_rows( nb_corrected );
        // Row u of CᵀC is the sum of a times row r over every row r holding u with coefficient a.
        // Example: a row 2x_u + 3x_w = b gives row u the entries (u, 4), (w, 6) and right-hand
        // side 2b. Each k writes only its own row and a distinct normal_rhs entry.
        parallel_for( nb_corrected,
            [&]( index_t k )
            {
                auto& row = corrected_rows[k];
                double b { 0 };
                for ( auto p = column_starts[k]; p < column_starts[k + 1]; p++ )
                {
                    const auto e = by_column[p].second;
                    const auto r = row_of_entry[e];
                    const auto a = entries[e].value;
                    b += a * row_rhs[r];
                    for ( auto q = row_starts[r]; q < row_starts[r + 1]; q++ )
                    {
                        row.push_back(
                            { entries[q].column, a * entries[q].value } );
                    }
                }
                normal_rhs[corrected_[k]] = b;
                // Stable sort keeps the row order of equal columns, so their sums come out the
                // same each run.
                std::stable_sort( row.begin(), row.end(),
                    []( const RowEntry& x, const RowEntry& y )
                    { return x.column < y.column; } );
                std::size_t nb_merged_entries { 0 };
                for ( const auto& entry : row )
                {
                    if ( nb_merged_entries > 0
                        && row[nb_merged_entries - 1].column == entry.column )
                    {
                        row[nb_merged_entries - 1].value += entry.value;
                        continue;
                    }
                    row[nb_merged_entries++] = entry;
                }
                row.resize( nb_merged_entries );
            } );
        entries = {};
        by_column = {};
        correction_ = {};
        // One correction row per corrected column, holding columns of the whole system.
        correction_.nb_rows = nb_corrected;
        correction_.nb_columns = size;
        correction_.row_starts.push_back( 0 );
        // Offsets by prefix sums first, so the parallel fill below writes disjoint ranges.
        for ( const auto& row : corrected_rows )
        {
            correction_.row_starts.push_back(
                correction_.row_starts.back() + row.size() );
        }
        correction_.columns.resize( correction_.row_starts.back() );
        correction_.values.resize( correction_.row_starts.back() );
        parallel_for( nb_corrected,
            [&]( index_t k )
            {
                auto p = correction_.row_starts[k];
                for ( const auto& entry : corrected_rows[k] )
                {
                    correction_.columns[p] = entry.column;
                    correction_.values[p++] = entry.value;
                }
            } );

        // Less the stencil rows' locked columns.
        std::vector< double > locked_values( size, 0. );
        bool any_locked { false };
        for ( index_t v = 0; v < size; v++ )
        {
            if ( locked[v] != 0 )
            {
                locked_values[v] = values[v];
                any_locked = any_locked || values[v] != 0;
            }
        }
        // All locked values zero would subtract nothing.
        if ( any_locked )
        {
            parallel_for( size,
                [&]( index_t v )
                {
                    if ( is_active( v ) )
                    {
                        // Locked variables are inactive, so all_columns is needed for their values
                        // to count; only locked entries of locked_values are nonzero.
                        normal_rhs[v] -= stencil_product< true >(
                            v, locked_values );
                    }
                } );
        }
        index_t nb_active { 0 };
        for ( index_t v = 0; v < size; v++ )
        {
            // Inactive rows keep a zero right-hand side to match their zero rows in multiply.
            if ( !is_active( v ) )
            {
                normal_rhs[v] = 0;
            }
            nb_active += active_[v];
        }
        return nb_active;
    }

    // Every row of [begin, end) must be interior and the matrix in lattice order, as
    // stencil_blocks reads x at fixed linear offsets.
    void StencilNormalMatrix::interior_products( index_t begin, index_t end,
        std::span< const double > x, std::span< double > result ) const
    {
        const auto done = stencil_blocks( begin, end, x.data(), result.data(),
            interior_stencil_.data(), slot_linear_offsets_.data(),
            interior_stencil_.size() );
        for ( auto v = done; v < end; v++ )
        {
            result[v] = stencil_product< false >( v, x );
        }
    }

    void StencilNormalMatrix::multiply(
        std::span< const double > x, std::span< double > result ) const
    {
        // First pass writes every row's stencil product, zero for inactive rows.
        parallel_for_chunks( nb_rows(),
            [&]( index_t begin, index_t end )
            {
                // Cursor to the first border row at or after begin; border_rows_ holds exactly the
                // active non-interior rows in ascending order, so each such row met below is the
                // next one.
                auto border = static_cast< std::size_t >(
                    std::lower_bound(
                        border_rows_.begin(), border_rows_.end(), begin )
                    - border_rows_.begin() );
                for ( auto v = begin; v < end; )
                {
                    // Interior flags with classified_ imply lattice order, which interior_products
                    // needs.
                    if ( classified_ && is_interior( v ) )
                    {
                        auto run_end = v + 1;
                        while ( run_end < end
                            && is_interior( run_end ) )
                        {
                            run_end++;
                        }
                        interior_products( v, run_end, x, result );
                        v = run_end;
                        continue;
                    }
                    if ( classified_ && is_active( v ) )
                    {
                        // The row's class in slot order, as stencil_row
                        // gives it.
                        const auto row_class = border_classes_[border++];
                        const auto* centre = x.data() + v;
                        double sum { 0 };
                        for ( auto p = class_starts_[row_class];
                              p < class_starts_[row_class + 1]; p++ )
                        {
                            sum += class_values_[p]
                                * centre[slot_linear_offsets_[class_slots_[p]]];
                        }
                        result[v] = sum;
                        v++;
                        continue;
                    }
                    // Unclassified matrices fall back to stencil_product, which still takes its
                    // interior shortcut.
                    result[v]
                        = is_active( v ) ? stencil_product< false >( v, x ) : 0.;
                    v++;
                }
            } );
        // Runs after the first pass has written result; the entries of corrected_ differ, so no
        // two rows add to one element.
        parallel_for( correction_.nb_rows,
            [&]( index_t k )
            {
                double sum { 0 };
                for ( auto p = correction_.row_starts[k];
                      p < correction_.row_starts[k + 1]; p++ )
                {
                    sum += correction_.values[p] * x[correction_.columns[p]];
                }
                result[corrected_[k]] += sum;
            } );
    }

    // Adds every value for_each_in_row reports at column v, so several parts of a row at the
    // diagonal add up.
    std::vector< double > StencilNormalMatrix::diagonal() const
    {
        std::vector< double > diagonal( nb_rows(), 0. );
        parallel_for( nb_rows(),
            [&]( index_t v )
            {
                for_each_in_row( v,
                    [&]( index_t column, double value )
                    {
                        if ( column == v )
                        {
                            diagonal[v] += value;
                        }
                    } );
            } );
        return diagonal;
    }

    // Sum of absolute values per active row with the stencil and correction parts merged by column
    // first, so overlapping entries that cancel count as their sum; inactive rows give zero.
    std::vector< double > StencilNormalMatrix::absolute_row_sums() const
    {
        std::vector< double > sums( nb_rows(), 0. );
        parallel_for( nb_rows(),
            [&]( index_t v )
            {
                if ( !is_active( v ) )
                {
                    return;
                }
                std::array< double, MAX_SLOTS > entries;
                std::array< index_t, MAX_SLOTS > columns;
                const auto nb_entries = stencil_row( v, entries, columns );
                std::vector< RowEntry > row;
                for_each_correction( v,
                    [&]( index_t column, double value )
                    { row.push_back( { column, value } ); } );
                double sum { 0 };
                for ( std::size_t slot = 0; slot < nb_entries; slot++ )
                {
                    // Each matching correction entry is folded in and zeroed, so the loop after
                    // this one adds only correction columns absent from the stencil row.
                    auto value = entries[slot];
                    for ( auto& entry : row )
                    {
                        if ( entry.column == columns[slot] )
                        {
                            value += entry.value;
                            entry.value = 0;
                        }
                    }
                    sum += std::abs( value );
                }
                for ( const auto& entry : row )
                {
                    sum += std::abs( entry.value );
                }
                sums[v] = sum;
            } );
        return sums;
    }

    // Largest per-axis distance in lattice steps between a row and any column it uses; no value
    // unless the border rows are classified, that is in lattice order.
    std::optional< std::int32_t > StencilNormalMatrix::lattice_reach() const
    {
        if ( !classified_ )
        {
            return std::nullopt;
        }
        std::int64_t reach { 0 };
        const auto slot_reach = [&]( std::size_t slot )
        {
            for ( index_t axis = 0; axis < dimension_; axis++ )
            {
                reach = std::max( reach,
                    std::int64_t { std::abs( slot_offsets_[slot][axis] ) } );
            }
        };
        // The full slot set counts only when some row takes the interior stencil.
        if ( std::any_of( masks_.begin(), masks_.end(),
                 []( std::uint16_t mask ) { return ( mask & INTERIOR_BIT ) != 0; } ) )
        {
            for ( std::size_t slot = 0; slot < slot_offsets_.size(); slot++ )
            {
                slot_reach( slot );
            }
        }
        for ( const auto slot : class_slots_ )
        {
            slot_reach( slot );
        }
        // Correction columns can lie anywhere, so their distance comes from the positions.
        for ( std::size_t k = 0; k < corrected_.size(); k++ )
        {
            const auto row = std::size_t { corrected_[k] };
            for ( auto p = correction_.row_starts[k];
                  p < correction_.row_starts[k + 1]; p++ )
            {
                const auto column = std::size_t { correction_.columns[p] };
                for ( index_t axis = 0; axis < dimension_; axis++ )
                {
                    reach = std::max( reach,
                        std::abs( std::int64_t { positions_[column * dimension_ + axis] }
                            - std::int64_t { positions_[row * dimension_ + axis] } ) );
                }
            }
        }
        // Clamped to the int32 range.
        return static_cast< std::int32_t >(
            std::min( reach, std::int64_t { std::numeric_limits< std::int32_t >::max() } ) );
    }

    // Counts each active row as having every slot and keeps the diagonal plus half the
    // off-diagonal slots; correction entries are halved. Example: nine slots give five per active
    // row.
    std::size_t StencilNormalMatrix::nb_entries() const
    {
        std::size_t nb_active { 0 };
        for ( const auto active : active_ )
        {
            nb_active += active;
        }
        return nb_active * ( slot_offsets_.size() + 1 ) / 2
            + correction_.values.size() / 2;
    }

    // Expands the matrix into explicit sparse rows, one per variable, through
    // for_each_in_whole_row.
    SparseRows StencilNormalMatrix::full() const
    {
        return build_sparse_rows( nb_rows(), nb_rows(),
            [&]( index_t v, RowEmitter emit )
            { for_each_in_whole_row( v, emit ); } );
    }
} // namespace quarn::detail
