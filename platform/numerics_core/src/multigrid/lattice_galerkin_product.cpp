/*
 * Builds the coarse matrix R A P of a multigrid level when fine and coarse unknowns sit on integer
 * lattices and the prolongation is the tensor quadratic spline, which weighs 3/4 and 1/4 per axis.
 * For each coarse node, the fine rows under its spline are scattered into a dense box of fine
 * lattice slots. That box is then restricted one axis at a time into a box of coarse nodes, whose
 * nonzero entries become the coarse row. CoarseLattice turns coarse positions into ids, AxisLayout
 * fixes the box shapes from the matrix's lattice reach, and coarse nodes that meet only
 * fixed-stencil fine rows reuse one precomputed box. A build callback stores the rows as sparse
 * double rows, as single-precision symmetric rows, or as lattice rows that keep one shared
 * stencil.
 */
#include "multigrid/lattice_galerkin_product.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include <corvane/basic/parallel_for.hpp>

#include "assembly/normal_equations.hpp"
#include "matrices/symmetric_rows.hpp"
#include "multigrid/lattice_rows.hpp"
#include "multigrid/spline_transfer.hpp"
#include "stencil/stencil_normal_matrix.hpp"

namespace
{
    using quarn::index_t;
    using quarn::NO_ID;
    using quarn::detail::SymmetricRows;

    // Positions are held in fixed arrays of this size, so lattice_galerkin_rows refuses any higher
    // dimension.
    constexpr index_t MAX_DIMENSION = 3;
    // Lattice steps between coupled unknowns beyond which the boxes would
    // cost more than the sparse product (a 3D curvature operator reaches 2).
    constexpr std::int32_t MAX_REACH = 4;
    // Along one axis a fine node gives 3/4 to its nearer coarse node and 1/4 to the other, so it
    // feeds two coarse slots per axis and 2^dimension in all.
    constexpr double NEAR_WEIGHT = 0.75;
    constexpr double FAR_WEIGHT = 0.25;

    std::int32_t floor_half( std::int32_t position )
    {
        // Rounds towards minus infinity, unlike integer division: -3 gives -(4/2) = -2, -4 gives
        // -(5/2) = -2, and 5 gives 2.
        return position >= 0 ? position / 2 : -( ( 1 - position ) / 2 );
    }

    // Largest lattice step, along any axis, between the two unknowns of a
    // stored entry.
    // The stored entries of a row, or its whole row.
    template < bool whole_rows, typename Matrix, typename Visitor >
    void visit_row( const Matrix& matrix, index_t row, Visitor&& visit )
    {
        if constexpr ( whole_rows )
        {
            matrix.for_each_in_whole_row( row, visit );
        }
        else
        {
            matrix.for_each_in_row( row, visit );
        }
    }

    // Each row's maximum goes to its own slot of reach, so the parallel pass shares no writes, and
    // the overall maximum is taken afterwards. An empty matrix gives 0. With whole_rows false,
    // only stored entries are measured.
    template < bool whole_rows, typename Matrix >
    std::int32_t lattice_reach( const Matrix& matrix, index_t dimension,
        std::span< const std::int32_t > positions )
    {
        const auto size = matrix.nb_rows();
        std::vector< std::int32_t > reach( size, 0 );
        quarn::parallel_for( size,
            [&]( index_t row )
            {
                std::int32_t largest { 0 };
                visit_row< whole_rows >( matrix, row,
                    [&]( index_t column, double )
                    {
                        for ( index_t axis = 0; axis < dimension; axis++ )
                        {
                            largest = std::max( largest,
                                std::abs( positions[column * dimension + axis]
                                    - positions[row * dimension + axis] ) );
                        }
                    } );
                reach[row] = largest;
            } );
        return reach.empty() ? 0
                             : *std::max_element( reach.begin(), reach.end() );
    }

    // Only a stencil matrix reports its reach; for the other types lattice_galerkin_rows scans
    // every row with lattice_reach.
    std::optional< std::int32_t > known_reach( const SymmetricRows& )
    {
        return std::nullopt;
    }

    std::optional< std::int32_t > known_reach( const quarn::detail::LatticeRows& )
    {
        return std::nullopt;
    }

    std::optional< std::int32_t > known_reach(
        const quarn::detail::StencilNormalMatrix& matrix )
    {
        return matrix.lattice_reach();
    }

    // Dense index of the coarse nodes over their bounding box.
    struct CoarseLattice
    {
        // Positions are read as dimension integers per node. lowest and extent span the bounding
        // box, and ids maps each box slot to its node or NO_ID. No nodes give a box of size 0. Two
        // nodes at one position share a slot, and the later one keeps it.
        CoarseLattice(
            index_t dimension, std::span< const std::int32_t > positions )
            : dimension { dimension }
        {
            const auto nb_nodes
                = static_cast< index_t >( positions.size() / dimension );
            std::array< std::int32_t, MAX_DIMENSION > highest {};
            lowest.fill( std::numeric_limits< std::int32_t >::max() );
            highest.fill( std::numeric_limits< std::int32_t >::min() );
            for ( index_t node = 0; node < nb_nodes; node++ )
            {
                for ( index_t axis = 0; axis < dimension; axis++ )
                {
                    const auto position = positions[node * dimension + axis];
                    lowest[axis] = std::min( lowest[axis], position );
                    highest[axis] = std::max( highest[axis], position );
                }
            }
            // Starts at 0 without nodes, so the product stays 0 whatever the axes.
            std::size_t size { nb_nodes > 0 ? 1u : 0u };
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                extent[axis] = nb_nodes > 0
                    ? static_cast< std::size_t >( highest[axis] - lowest[axis] )
                        + 1
                    : 0;
                size *= extent[axis];
            }
            ids.assign( size, NO_ID );
            for ( index_t node = 0; node < nb_nodes; node++ )
            {
                ids[index( positions.subspan( node * dimension, dimension ) )]
                    = node;
            }
        }

        // Axis 0 varies fastest: walking the axes from the last down builds the index by Horner's
        // rule, e.g. extent {4, 3} and offsets (1, 2) give (0*3 + 2)*4 + 1 = 9. The node must lie
        // inside the box.
        [[nodiscard]] std::size_t index(
            std::span< const std::int32_t > node ) const
        {
            std::size_t result { 0 };
            for ( index_t axis = dimension; axis-- > 0; )
            {
                result = result * extent[axis]
                    + static_cast< std::size_t >( node[axis] - lowest[axis] );
            }
            return result;
        }

        // Checks the box first, so a node outside it yields NO_ID instead of indexing past ids; a
        // box slot with no coarse node also yields NO_ID.
        [[nodiscard]] index_t id( std::span< const std::int32_t > node ) const
        {
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                if ( node[axis] < lowest[axis]
                    || static_cast< std::size_t >( node[axis] - lowest[axis] )
                        >= extent[axis] )
                {
                    return NO_ID;
                }
            }
            return ids[index( node )];
        }

        index_t dimension;
        std::array< std::int32_t, MAX_DIMENSION > lowest {};
        std::array< std::size_t, MAX_DIMENSION > extent {};
        std::vector< index_t > ids;
    };

    // The same for every coarse node, relative to it: the fine box starts
    // at 2c + fine_origin, the coarse box at c + coarse_origin, and fine
    // box index f feeds coarse box indices near[f] and far[f].
    struct AxisLayout
    {
        std::int32_t fine_origin { 0 };
        std::int32_t coarse_origin { 0 };
        index_t fine_size { 1 };
        index_t coarse_size { 1 };
        // These defaults describe a one-slot box; axis_layout sets every field.
        std::vector< index_t > near { 0 };
        std::vector< index_t > far { 0 };
    };

    AxisLayout axis_layout( std::int32_t reach )
    {
        AxisLayout layout;
        // Fine nodes of a coarse function: 2c - 1 to 2c + 2.
        layout.fine_origin = -1 - reach;
        // The box covers the coarse function's four fine nodes, widened by reach on each side, so
        // every column of their rows falls inside it: reach 2 gives origin -3 and 8 slots, 2c - 3
        // to 2c + 4.
        layout.fine_size = static_cast< index_t >( 4 + 2 * reach );
        // Each fine node feeds floor(p/2) and one neighbour, so the coarse box runs from one below
        // the first fine node's floor to one above the last's: for reach 2, floor_half(-3) - 1 =
        // -3 to floor_half(4) + 1 = 3, which is 7 slots.
        layout.coarse_origin = floor_half( layout.fine_origin ) - 1;
        const auto coarse_last
            = floor_half( layout.fine_origin
                  + static_cast< std::int32_t >( layout.fine_size ) - 1 )
            + 1;
        layout.coarse_size
            = static_cast< index_t >( coarse_last - layout.coarse_origin + 1 );
        layout.near.resize( layout.fine_size );
        layout.far.resize( layout.fine_size );
        for ( index_t f = 0; f < layout.fine_size; f++ )
        {
            const auto position
                = layout.fine_origin + static_cast< std::int32_t >( f );
            const auto below = floor_half( position );
            // Odd positions lean to the coarse node above, even ones to the node below: fine
            // offset -3 has below -2 and is odd, so near is -2 and far -1, slots 1 and 2 from
            // coarse origin -3.
            const auto odd = position - 2 * below == 1;
            layout.near[f]
                = static_cast< index_t >( below - layout.coarse_origin );
            layout.far[f] = static_cast< index_t >(
                ( odd ? below + 1 : below - 1 ) - layout.coarse_origin );
        }
        return layout;
    }
    // Fine rows that are one fixed stencil (whole, without correction) and
    // the rows with corrections on top; none for a stored matrix.
    bool is_plain_row( const SymmetricRows&, index_t )
    {
        return false;
    }

    bool is_plain_row(
        const quarn::detail::StencilNormalMatrix& matrix, index_t row )
    {
        return matrix.is_interior( row );
    }

    bool is_plain_row( const quarn::detail::LatticeRows& matrix, index_t row )
    {
        return matrix.is_plain( row );
    }

    // Only a stencil matrix lists rows with corrections; LatticeRows marks its plain rows one by
    // one through is_plain.
    std::span< const index_t > corrected_rows( const SymmetricRows& )
    {
        return {};
    }

    std::span< const index_t > corrected_rows(
        const quarn::detail::StencilNormalMatrix& matrix )
    {
        return matrix.corrected_rows();
    }

    std::span< const index_t > corrected_rows( const quarn::detail::LatticeRows& )
    {
        return {};
    }

    // Coarse nodes whose fine functions all exist and meet only plain fine
    // rows (1), the others 0; none for a stored matrix.
    template < typename Matrix >
    std::vector< std::uint8_t > plain_coarse_nodes( const Matrix& matrix,
        index_t dimension, const quarn::detail::SplineTransfer& transfer,
        const CoarseLattice& lattice )
    {
        if constexpr ( std::is_same_v< Matrix, SymmetricRows > )
        {
            // An empty result makes every coarse node compute its own box.
            return {};
        }
        const auto nb_coarse = transfer.nb_coarse();
        std::vector< std::uint8_t > plain( nb_coarse, 1 );
        // A fine node at p lies under the coarse nodes c with
        // 2c - 1 <= p <= 2c + 2.
        const auto fine_positions = transfer.fine_positions();
        // First pass: each coarse node whose spline touches a corrected fine row is cleared. The
        // pass tries 3 candidates per axis, from floor(p/2) - 1 up, and keeps those whose fine
        // range holds p. For p = 5 the candidates are 1, 2 and 3: 1 covers 1 to 4 and is dropped,
        // while 2 and 3 cover 3 to 6 and 5 to 8 and are cleared.
        for ( const auto row : corrected_rows( matrix ) )
        {
            std::array< std::int32_t, MAX_DIMENSION > low {};
            std::array< std::int32_t, MAX_DIMENSION > node {};
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                low[axis] = floor_half( fine_positions[row * dimension + axis] ) - 1;
            }
            // 3^dimension candidates; k is read as base-3 digits, one per axis.
            const index_t nb_candidates = dimension == 3 ? 27 : dimension == 2 ? 9 : 3;
            for ( index_t k = 0; k < nb_candidates; k++ )
            {
                auto rest = k;
                auto covers = true;
                for ( index_t axis = 0; axis < dimension; axis++ )
                {
                    node[axis] = low[axis] + static_cast< std::int32_t >( rest % 3 );
                    rest /= 3;
                    const auto p = fine_positions[row * dimension + axis];
                    covers = covers && 2 * node[axis] - 1 <= p
                        && p <= 2 * node[axis] + 2;
                }
                // Candidates that are not coarse nodes get NO_ID and are ignored.
                const auto id = covers
                    ? lattice.id( { node.data(), dimension } )
                    : NO_ID;
                if ( id != NO_ID )
                {
                    plain[id] = 0;
                }
            }
        }
        // A coarse function whose whole support is present visits 4^dimension fine nodes, e.g. 16
        // in 2D; fewer means the fine lattice's edge cuts it off.
        index_t full_support { 1 };
        for ( index_t axis = 0; axis < dimension; axis++ )
        {
            full_support *= 4;
        }
        // Second pass, in parallel: each task writes only its own coarse entry. Cleared nodes are
        // skipped, and the others stay 1 only if the full support is visited and every fine row
        // met is plain.
        quarn::parallel_for( nb_coarse,
            [&]( index_t coarse )
            {
                if ( plain[coarse] == 0 )
                {
                    return;
                }
                index_t nb_fine { 0 };
                bool interior { true };
                transfer.for_each_fine( coarse,
                    [&]( index_t fine, double )
                    {
                        nb_fine++;
                        interior = interior && is_plain_row( matrix, fine );
                    } );
                plain[coarse] = nb_fine == full_support && interior ? 1 : 0;
            } );
        return plain;
    }

    // Compressed rows: the entries of row r are columns and values from row_starts[r] to
    // row_starts[r + 1].
    struct FloatRows
    {
        std::vector< int > row_starts;
        std::vector< int > columns;
        std::vector< float > values;
    };

    // Rows built in parallel by blocks and stored in single precision: a
    // coarse level's rows take, while being built and once stored, two
    // thirds of the memory of doubles. Each row emits a column once; the
    // rows marked in skip (when given) are left empty.
    FloatRows float_rows( index_t nb_rows,
        absl::FunctionRef< void( index_t, quarn::detail::RowEmitter ) > rows,
        std::span< const std::uint8_t > skip )
    {
        // One task fills each block, so blocks need no locking: 1000 rows give 4 blocks, the last
        // holding rows 768 to 999.
        constexpr index_t BLOCK_ROWS = 256;
        struct Block
        {
            std::vector< int > lengths;
            std::vector< int > columns;
            std::vector< float > values;
        };
        const auto nb_blocks = ( nb_rows + BLOCK_ROWS - 1 ) / BLOCK_ROWS;
        std::vector< Block > blocks( nb_blocks );
        quarn::parallel_for( nb_blocks,
            [&]( index_t b )
            {
                auto& block = blocks[b];
                const auto end = std::min( nb_rows, ( b + 1 ) * BLOCK_ROWS );
                for ( auto row = b * BLOCK_ROWS; row < end; row++ )
                {
                    const auto before = block.columns.size();
                    // A skipped row still records a length of 0, so row_starts keeps one entry per
                    // row.
                    if ( skip.empty() || skip[row] == 0 )
                    {
                        rows( row,
                            [&]( index_t column, double value )
                            {
                                block.columns.push_back(
                                    static_cast< int >( column ) );
                                block.values.push_back(
                                    static_cast< float >( value ) );
                            } );
                    }
                    block.lengths.push_back(
                        static_cast< int >( block.columns.size() - before ) );
                }
            } );
        std::size_t nb_entries { 0 };
        for ( const auto& block : blocks )
        {
            nb_entries += block.columns.size();
        }
        // The total is checked before the merged arrays are reserved.
        quarn::detail::check_nb_normal_entries( nb_entries );
        FloatRows result;
        result.row_starts.reserve( std::size_t { nb_rows } + 1 );
        result.row_starts.push_back( 0 );
        result.columns.reserve( nb_entries );
        result.values.reserve( nb_entries );
        // Blocks are appended in order, so rows keep their numbering. Each block is released once
        // copied, so block and merged copies of all the entries never coexist.
        for ( auto& block : blocks )
        {
            for ( const auto length : block.lengths )
            {
                result.row_starts.push_back( result.row_starts.back() + length );
            }
            result.columns.insert( result.columns.end(), block.columns.begin(),
                block.columns.end() );
            result.values.insert(
                result.values.end(), block.values.begin(), block.values.end() );
            block = {};
        }
        return result;
    }

    // Every row is stored whole; the marks are not used.
    quarn::detail::SymmetricRows single_precision_rows( index_t nb_rows,
        absl::FunctionRef< void( index_t, quarn::detail::RowEmitter ) > rows,
        std::span< const std::uint8_t > )
    {
        auto stored = float_rows( nb_rows, rows, {} );
        return { std::move( stored.row_starts ), std::move( stored.columns ),
            std::move( stored.values ) };
    }

    // The rows over plain fine rows share the first one's entries, kept as
    // offsets from the row; the others are stored whole.
    quarn::detail::LatticeRows stencil_and_stored_rows( index_t nb_rows,
        absl::FunctionRef< void( index_t, quarn::detail::RowEmitter ) > rows,
        std::span< const std::uint8_t > plain )
    {
        std::vector< std::int64_t > offsets;
        std::vector< float > values;
        // The first marked row's entries are recorded as column minus row, e.g. row 10 with column
        // 13 gives offset 3. float_rows then leaves every marked row empty, this one included, so
        // such rows exist only through these offsets.
        const auto first = std::find( plain.begin(), plain.end(), 1 );
        if ( first != plain.end() )
        {
            const auto row = static_cast< index_t >( first - plain.begin() );
            rows( row,
                [&]( index_t column, double value )
                {
                    offsets.push_back( std::int64_t { column } - row );
                    values.push_back( static_cast< float >( value ) );
                } );
        }
        auto stored = float_rows( nb_rows, rows, plain );
        // Without marks, every row is flagged as stored.
        auto shifted = plain.empty()
            ? std::vector< std::uint8_t >( nb_rows, 0 )
            : std::vector< std::uint8_t >( plain.begin(), plain.end() );
        return { std::move( shifted ), std::move( offsets ),
            std::move( values ), std::move( stored.row_starts ),
            std::move( stored.columns ), std::move( stored.values ) };
    }
} // namespace

namespace quarn::detail
{
    // The product over whole fine rows (whole_rows) or the half product
    // over the stored upper fine rows (whose coarse rows need all their
    // entries to be symmetrised); the coarse rows keep their entries on and
    // after the diagonal only (upper_only), or all of them.
    // build( nb_rows, row_entries, plain ) stores the rows; plain marks the
    // rows whose entries are those of the first such row, shifted (only
    // given for whole coarse rows on a whole box of coarse nodes).
    template < bool whole_rows, bool upper_only, typename Matrix,
        typename Build >
    auto lattice_galerkin_rows( const Matrix& matrix, double diagonal_factor,
        index_t dimension, const SplineTransfer& transfer,
        std::span< const std::int32_t > coarse_positions, Build&& build )
        -> std::optional< decltype( build( index_t {},
            absl::FunctionRef< void( index_t, RowEmitter ) > {
                []( index_t, RowEmitter ) {} },
            std::span< const std::uint8_t > {} ) ) >
    {
        const auto fine_positions = transfer.fine_positions();
        const auto known = known_reach( matrix );
        const auto reach = known ? *known
                                 : lattice_reach< whole_rows >(
                                     matrix, dimension, fine_positions );
        if ( reach > MAX_REACH || dimension > MAX_DIMENSION )
        {
            // A wider reach would make the boxes costly, and a higher dimension would overflow the
            // fixed arrays; the caller then gets no result.
            return std::nullopt;
        }
        const CoarseLattice lattice { dimension, coarse_positions };
        std::array< AxisLayout, MAX_DIMENSION > layouts;
        std::array< std::int64_t, MAX_DIMENSION > stride {};
        std::size_t fine_box_size { 1 };
        for ( index_t axis = 0; axis < dimension; axis++ )
        {
            layouts[axis] = axis_layout( reach );
            // Axis 0 has stride 1 and each later axis the product of the earlier fine sizes: reach
            // 2 in 2D gives strides 1 and 8 and a box of 64 slots.
            stride[axis] = static_cast< std::int64_t >( fine_box_size );
            fine_box_size *= layouts[axis].fine_size;
        }
        // Within a box, the slot of a fine unknown is its linear position
        // less that of the box's first corner.
        // Computed where needed rather than stored: 8 bytes a fine node.
        const auto linear = [&]( index_t fine )
        {
            std::int64_t sum { 0 };
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                sum += fine_positions[fine * dimension + axis] * stride[axis];
            }
            return sum;
        };
        // Gathers R A P's row of a coarse node into the box of coarse nodes
        // around it; sizes gets the box's extent.
        const auto reduce_box = [&]( index_t coarse, std::vector< double >& input,
                                    std::vector< double >& output,
                                    std::array< index_t, MAX_DIMENSION >& sizes )
        {
            const auto centre
                = coarse_positions.subspan( coarse * dimension, dimension );
            std::int64_t first_corner { 0 };
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                // Linear position of the fine box's first corner, 2c + fine_origin per axis. Every
                // visited column lies within reach of a fine node from 2c - 1 to 2c + 2, so each
                // per-axis offset is in range and the difference of linear positions is the box
                // slot. For centre (5, 7) and reach 2 the corner is (7, 11), and column (9, 12)
                // lands in slot 2 + 1*8 = 10.
                first_corner += ( 2 * centre[axis] + layouts[axis].fine_origin )
                    * stride[axis];
            }
            // Cleared for every coarse node, since the scratch vectors are reused.
            input.assign( fine_box_size, 0. );
            transfer.for_each_fine( coarse, [&]( index_t fine, double weight )
            {
                visit_row< whole_rows >( matrix, fine,
                    [&]( index_t column, double value )
                    {
                        const auto slot = static_cast< std::size_t >(
                            linear( column ) - first_corner );
                        // Each fine row is added with its spline weight, and its diagonal entry is
                        // first scaled by diagonal_factor.
                        input[slot] += weight
                            * ( column == fine ? diagonal_factor * value
                                               : value );
                    } );
            } );
            // One axis at a time: the box shrinks to the coarse nodes
            // along it.
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                sizes[axis] = layouts[axis].fine_size;
            }
            for ( index_t axis = 0; axis < dimension; axis++ )
            {
                const auto& layout = layouts[axis];
                // Earlier axes are already coarse and vary fastest (inner); later axes are still
                // fine (outer). The output replaces this axis's fine_size slots by coarse_size.
                std::size_t inner { 1 };
                std::size_t outer { 1 };
                for ( index_t other = 0; other < dimension; other++ )
                {
                    if ( other < axis )
                    {
                        inner *= sizes[other];
                    }
                    else if ( other > axis )
                    {
                        outer *= sizes[other];
                    }
                }
                output.assign( outer * layout.coarse_size * inner, 0. );
                for ( std::size_t o = 0; o < outer; o++ )
                {
                    for ( index_t f = 0; f < layout.fine_size; f++ )
                    {
                        const auto* from = input.data()
                            + ( o * layout.fine_size + f ) * inner;
                        auto* near = output.data()
                            + ( o * layout.coarse_size + layout.near[f] ) * inner;
                        auto* far = output.data()
                            + ( o * layout.coarse_size + layout.far[f] ) * inner;
                        for ( std::size_t k = 0; k < inner; k++ )
                        {
                            // Each fine slice adds 3/4 of itself to its near coarse slice and 1/4
                            // to its far one.
                            near[k] += NEAR_WEIGHT * from[k];
                            far[k] += FAR_WEIGHT * from[k];
                        }
                    }
                }
                sizes[axis] = layout.coarse_size;
                // Swapping leaves the latest box in input. After the last axis, input holds
                // coarse_size^dimension values, 49 in the 2D reach-2 example, and sizes describes
                // them.
                std::swap( input, output );
            }
        };
        // Coarse nodes whose fine functions meet only fixed-stencil rows all
        // get the same box: it is computed once, from the first of them.
        const auto plain
            = plain_coarse_nodes( matrix, dimension, transfer, lattice );
        std::vector< double > plain_box;
        std::array< index_t, MAX_DIMENSION > plain_sizes {};
        if ( const auto first = std::find( plain.begin(), plain.end(), 1 );
             first != plain.end() )
        {
            // scratch is needed only during this call.
            std::vector< double > scratch;
            reduce_box( static_cast< index_t >( first - plain.begin() ),
                plain_box, scratch, plain_sizes );
        }
        // Shifted rows need the coarse ids in box order, and every node of
        // the row's box inside it.
        auto shifted = plain;
        if constexpr ( !upper_only )
        {
            // True only when every box slot holds a coarse node whose id equals its box index.
            // Neighbouring ids then differ by fixed strides, so one set of id offsets serves every
            // shifted row.
            const auto in_box_order = [&]
            {
                for ( std::size_t i = 0; i < lattice.ids.size(); i++ )
                {
                    if ( lattice.ids[i] != i )
                    {
                        return false;
                    }
                }
                return true;
            }();
            if ( !in_box_order )
            {
                shifted.clear();
            }
            // A plain node is shifted only if its whole coarse box lies inside the lattice's box.
            // With lowest 0, extent 10 and a box from -3 of 7 slots, a node at 3 starts at 0 and
            // fits, while one at 2 starts at -1 and one at 7 ends at 11, past 10.
            for ( index_t coarse = 0; coarse < shifted.size(); coarse++ )
            {
                for ( index_t axis = 0; axis < dimension && shifted[coarse] != 0;
                      axis++ )
                {
                    const auto first = coarse_positions[coarse * dimension + axis]
                        + layouts[axis].coarse_origin - lattice.lowest[axis];
                    if ( first < 0
                        || static_cast< std::size_t >( first )
                                + layouts[axis].coarse_size
                            > lattice.extent[axis] )
                    {
                        shifted[coarse] = 0;
                    }
                }
            }
        }
        else
        {
            // Upper-only rows are never shifted.
            shifted.clear();
        }
        struct Boxes
        {
            // Per-thread scratch boxes, reused from one coarse row to the next, so a row allocates
            // only when a box outgrows them.
            std::vector< double > input;
            std::vector< double > output;
        };
        tbb::enumerable_thread_specific< Boxes > thread_boxes;
        return build( transfer.nb_coarse(),
            [&]( index_t coarse, RowEmitter emit )
            {
                // Rows may be built concurrently, as float_rows does, so each thread takes its own
                // scratch boxes.
                auto& [own_input, output] = thread_boxes.local();
                const auto centre
                    = coarse_positions.subspan( coarse * dimension, dimension );
                std::array< index_t, MAX_DIMENSION > sizes {};
                // A plain node takes the shared box; its entries are placed from its own centre
                // below, so the same values land on its own neighbours.
                const auto use_plain = !plain.empty() && plain[coarse] != 0;
                if ( use_plain )
                {
                    sizes = plain_sizes;
                }
                else
                {
                    reduce_box( coarse, own_input, output, sizes );
                }
                const auto& input = use_plain ? plain_box : own_input;
                std::array< std::int32_t, MAX_DIMENSION > node {};
                // Slots are decoded with axis 0 fastest, as the box is laid out, into the node at
                // centre + coarse_origin + digit.
                for ( std::size_t slot = 0; slot < input.size(); slot++ )
                {
                    // Exact zeros, including slots no fine row reached, are not emitted.
                    if ( input[slot] == 0 )
                    {
                        continue;
                    }
                    auto rest = slot;
                    for ( index_t axis = 0; axis < dimension; axis++ )
                    {
                        node[axis] = centre[axis] + layouts[axis].coarse_origin
                            + static_cast< std::int32_t >( rest % sizes[axis] );
                        rest /= sizes[axis];
                    }
                    // Distinct slots give distinct nodes, so each column is emitted once. Nodes
                    // outside the coarse set get NO_ID and are dropped, and upper_only keeps only
                    // columns at or after the row.
                    const auto id = lattice.id( { node.data(), dimension } );
                    if ( id != NO_ID && ( !upper_only || id >= coarse ) )
                    {
                        emit( id, input[slot] );
                    }
                }
            },
            shifted );
    }

    template < typename Matrix >
    std::optional< SparseRows > lattice_upper_galerkin_product(
        const Matrix& matrix, double diagonal_factor, index_t dimension,
        const SplineTransfer& transfer,
        std::span< const std::int32_t > coarse_positions )
    {
        // Half product from the stored upper fine rows, keeping all coarse entries;
        // build_sparse_rows gets a square matrix of nb_coarse rows, and the shift marks are
        // ignored.
        return lattice_galerkin_rows< false, false >( matrix, diagonal_factor,
            dimension, transfer, coarse_positions,
            []( index_t nb_rows,
                absl::FunctionRef< void( index_t, RowEmitter ) > rows,
                std::span< const std::uint8_t > )
            { return build_sparse_rows( nb_rows, nb_rows, rows ); } );
    }

    // The half product is instantiated for SymmetricRows only.
    template std::optional< SparseRows > lattice_upper_galerkin_product(
        const SymmetricRows&, double, index_t, const SplineTransfer&,
        std::span< const std::int32_t > );

    template < typename Matrix >
    std::optional< SymmetricRows > lattice_symmetric_galerkin_product(
        const Matrix& matrix, index_t dimension, const SplineTransfer& transfer,
        std::span< const std::int32_t > coarse_positions )
    {
        // Whole fine rows, the diagonal left unscaled, and the upper coarse half stored in single
        // precision.
        return lattice_galerkin_rows< true, true >( matrix, 1., dimension,
            transfer, coarse_positions, single_precision_rows );
    }

    template std::optional< SymmetricRows > lattice_symmetric_galerkin_product(
        const StencilNormalMatrix&, index_t, const SplineTransfer&,
        std::span< const std::int32_t > );
    template std::optional< SymmetricRows > lattice_symmetric_galerkin_product(
        const LatticeRows&, index_t, const SplineTransfer&,
        std::span< const std::int32_t > );

    std::optional< LatticeRows > lattice_stencil_galerkin_product(
        const StencilNormalMatrix& matrix, index_t dimension,
        const SplineTransfer& transfer,
        std::span< const std::int32_t > coarse_positions )
    {
        // Whole fine rows and whole coarse rows, so shift marks can be given and the plain coarse
        // rows keep one shared set of offsets.
        return lattice_galerkin_rows< true, false >( matrix, 1., dimension,
            transfer, coarse_positions, stencil_and_stored_rows );
    }
} // namespace quarn::detail
