/*
 * Builds the lower part of AᵀA and Aᵀb for systems whose variables sit on a lattice, reading the
 * coefficient store only once. assemble_grid_normal_equations checks the input and builds the
 * lattice and its stencil. gather_products then cuts the store into eight parts of whole rows and
 * runs one RowGatherer per part: the even parts in parallel first, then the odd ones. Each
 * gatherer folds locked variables into a row's right-hand side and adds the row's pairwise
 * products into a shared per-variable array of stencil slots. Products for nodes outside its write
 * range are deferred, and products between distant nodes are listed apart. Deferred and far
 * products are summed in part order, and compress then numbers the used variables as unknowns and
 * writes compressed columns.
 */
#include "assembly/grid_normal_equations.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <numeric>

#include <corvane/basic/parallel_for.hpp>

#include "assembly/coefficient_store.hpp"
#include "multigrid/grid_lattice.hpp"

namespace
{
    using quarn::index_t;
    using quarn::NO_ID;
    using quarn::detail::Lattice;
    using Stencil = quarn::detail::LatticeStencil;

    // Parts of the rows, half of them read at the same time; fixed, so that
    // the sums come out the same on any machine. Even.
    constexpr index_t NB_PARTS = 8;

    // A product between two nodes outside each other's stencil.
    struct FarProduct
    {
        // node is the smaller variable of the pair, because entries are sorted before pairs are
        // formed, so each pair lands once, in node's lower column.
        index_t node;
        index_t other;
        // The contribution of a single row; merge_far_products later sums those of the same pair.
        double value;
    };

    // AᵀA and Aᵀb, per variable.
    struct GatheredProducts
    {
        // near holds one block of nb_slots doubles per variable, so 1000 variables and 20 slots
        // give 20000 doubles, all zeroed before any gatherer adds to them.
        explicit GatheredProducts(
            std::size_t nb_variables, std::size_t nb_slots )
            : near { std::make_unique_for_overwrite< double[] >(
                nb_variables * nb_slots ) }
            , rhs( nb_variables, 0. )
            , used( nb_variables, 0 )
        {
            // Cleared by both threads: the pages' first touch is the slow
            // part of so large an array.
            quarn::parallel_for_chunks( static_cast< index_t >( nb_variables ),
                [&]( index_t begin, index_t end )
                {
                    std::fill( near.get() + std::size_t { begin } * nb_slots,
                        near.get() + std::size_t { end } * nb_slots, 0. );
                } );
        }

        // Stencil slot by slot.
        std::unique_ptr< double[] > near;
        // Filled only after every gatherer has finished, by appending their far lists in part
        // order.
        std::vector< FarProduct > far;
        // Aᵀb per variable; only free entries add to it, so locked variables keep zero.
        std::vector< double > rhs;
        // Whether the variable is free and has a non-zero coefficient.
        std::vector< std::uint8_t > used;
    };

    // A product for a variable that another part of the rows owns.
    struct DeferredProduct
    {
        // Not a stencil slot, so add_near and gather_products send it to rhs instead of near.
        static constexpr int RHS = -1;

        index_t node;
        // A stencil slot, or RHS.
        int slot;
        double value;
    };

    // The system's own data, as the gatherers read it.
    struct SystemView
    {
        // Holds references only, so it must not outlive the lattice, stencil and spans that
        // assemble_grid_normal_equations passes in.
        const Lattice& lattice;
        const Stencil& stencil;
        // Indexed by row; RowGatherer::add skips rows at or past its size.
        std::span< const double > rhs;
        // The current value of each variable, read only for locked ones when they are folded into
        // the right-hand side.
        std::span< const double > values;
        std::span< const std::uint8_t > locked;
    };

    // Gathers the products of consecutive rows, one row at a time. Products
    // of the variables in its own range are added in place; the others are
    // deferred, so that gatherers of other rows can run at the same time.
    class RowGatherer
    {
    public:
        // own_begin and own_end come from cut_store's write ranges; products for nodes outside
        // them are deferred instead of written.
        RowGatherer( const SystemView& system, GatheredProducts& products,
            index_t own_begin, index_t own_end )
            : system_( system )
            , products_( products )
            , nb_slots_ { static_cast< std::size_t >( system.stencil.size() ) }
            , own_begin_ { own_begin }
            , own_end_ { own_end }
        {
        }

        // Relies on rows arriving in ascending order, which assemble_grid_normal_equations checks:
        // a change of row number is what ends a row.
        void add( const quarn::LinearSolver::Coefficient& coefficient )
        {
            if ( coefficient.row != row_ )
            {
                // On the first call row_ is NO_ID and entries_ is empty, so this flush does
                // nothing.
                flush();
                row_ = coefficient.row;
            }
            // A row beyond the right-hand side adds no entry, but it still ends the previous row
            // above.
            if ( coefficient.row < system_.rhs.size() )
            {
                entries_.push_back( { coefficient.column, coefficient.value } );
            }
        }

        void flush()
        {
            if ( entries_.empty() )
            {
                return;
            }
            // Merging first sums repeated columns before they are split into locked and free, and
            // drops the zeros.
            merge_entries();
            // Each locked entry moves to this value: a coefficient 2 on a locked variable valued 3
            // turns 10 into 4.
            double rhs = system_.rhs[row_];
            // Compacts the free entries at the front in place, keeping their sorted order.
            auto free_end = entries_.begin();
            for ( const auto& entry : entries_ )
            {
                if ( system_.locked[entry.variable] != 0 )
                {
                    rhs -= entry.value * system_.values[entry.variable];
                }
                else
                {
                    *free_end = entry;
                    // Computed once per entry, not once per pair below.
                    free_end->linear
                        = system_.lattice.linear_index( entry.variable );
                    free_end++;
                }
            }
            entries_.erase( free_end, entries_.end() );
            for ( auto i = entries_.begin(); i != entries_.end(); i++ )
            {
                // A running gatherer may mark any variable, including ones outside its range; a
                // relaxed store is enough because the flags are read only after both passes end.
                std::atomic_ref< std::uint8_t > { products_.used[i->variable] }
                    .store( 1, std::memory_order_relaxed );
                // A zero right-hand side adds nothing to Aᵀb, so it is skipped.
                if ( rhs != 0 )
                {
                    add_near(
                        i->variable, DeferredProduct::RHS, i->value * rhs );
                }
                // j starts at i so the square of each entry is included and each pair is added
                // once: 3 free entries give 6 products.
                for ( auto j = i; j != entries_.end(); j++ )
                {
                    add_product( i->linear, i->variable, j->linear, j->variable,
                        i->value * j->value );
                }
            }
            // Cleared but keeps its capacity for the next row.
            entries_.clear();
        }

        // Complete only after the last flush; gather_products reads it once every part has been
        // gathered.
        [[nodiscard]] std::span< const DeferredProduct > deferred() const
        {
            return deferred_;
        }

        [[nodiscard]] std::span< const FarProduct > far() const
        {
            return far_;
        }

    private:
        struct Entry
        {
            index_t variable;
            double value;
            // In the lattice box, once the entry is known to be free.
            std::int64_t linear { 0 };
        };

        // Sorts by variable (rows are short: insertion), adds up repeats and
        // drops the zeros.
        void merge_entries()
        {
            // flush only calls this with at least one entry, so begin() + 1 is in range.
            for ( auto i = entries_.begin() + 1; i < entries_.end(); i++ )
            {
                const auto entry = *i;
                auto j = i;
                for ( ; j != entries_.begin()
                      && ( j - 1 )->variable > entry.variable;
                      j-- )
                {
                    *j = *( j - 1 );
                }
                *j = entry;
            }
            // The entries are now sorted, so repeats are adjacent: variables 4, 4, 7 with values
            // 1, -1, 2 leave only variable 7 with 2.
            auto write = entries_.begin();
            for ( auto read = entries_.begin(); read != entries_.end(); )
            {
                Entry merged { read->variable, 0. };
                for ( ; read != entries_.end()
                      && read->variable == merged.variable;
                      read++ )
                {
                    merged.value += read->value;
                }
                if ( merged.value != 0 )
                {
                    *write++ = merged;
                }
            }
            entries_.erase( write, entries_.end() );
        }

        // node <= other, so the offset between them is never negative.
        void add_product( std::int64_t node_linear, index_t node,
            std::int64_t other_linear, index_t other, double product )
        {
            const auto slot
                = system_.stencil.slot( other_linear - node_linear );
            if ( slot == Stencil::NO_SLOT )
            {
                // Far products go to the gatherer's own list whatever the node's range, because
                // they are merged only after every part has finished.
                far_.push_back( { node, other, product } );
                return;
            }
            add_near( node, slot, product );
        }

        void add_near( index_t node, int slot, double product )
        {
            // The range check comes first, so right-hand side products of foreign nodes are
            // deferred too.
            if ( node < own_begin_ || node >= own_end_ )
            {
                deferred_.push_back( { node, slot, product } );
                return;
            }
            if ( slot == DeferredProduct::RHS )
            {
                products_.rhs[node] += product;
                return;
            }
            // The node's block of nb_slots values, one per stencil offset.
            products_
                .near[node * nb_slots_ + static_cast< std::size_t >( slot )]
                += product;
        }

        const SystemView& system_;
        GatheredProducts& products_;
        std::size_t nb_slots_;
        index_t own_begin_;
        index_t own_end_;
        // The row being collected; NO_ID before the first coefficient.
        index_t row_ { NO_ID };
        // The current row's entries, reused from row to row.
        std::vector< Entry > entries_;
        std::vector< DeferredProduct > deferred_;
        std::vector< FarProduct > far_;
    };

    // The store cut into parts of whole rows. A part's rows mostly touch the
    // variables from the first one of its first row to that of the next
    // part. It may write from the middle of the previous part's range to the
    // middle of the next one's: parts of the same parity never write the
    // same variable, and rows reaching a few grid layers beyond their part
    // still write in place.
    struct StoreParts
    {
        // Coefficient positions, nb_parts + 1 of them; part p reads [starts[p], starts[p + 1]).
        std::vector< std::size_t > starts;
        // Part p writes in place to the variables in [write_begins[p], write_ends[p]).
        std::vector< index_t > write_begins;
        std::vector< index_t > write_ends;
    };

    StoreParts cut_store( const quarn::detail::CoefficientStore& coefficients,
        index_t nb_parts, index_t nb_variables )
    {
        const auto size = coefficients.size();
        StoreParts parts;
        std::vector< index_t > first_variables { 0 };
        parts.starts.push_back( 0 );
        for ( index_t part = 1; part < nb_parts; part++ )
        {
            // The max keeps the starts non-decreasing when an earlier boundary was pushed past
            // this part's even share.
            auto start
                = std::max( parts.starts.back(), size * part / nb_parts );
            // Steps to the next row boundary so that no row is split between gatherers: with 800
            // coefficients and 8 parts, part 3 aims at 300 and moves on while coefficient 300
            // continues the row of 299.
            while ( start > 0 && start < size
                && coefficients[start].row == coefficients[start - 1].row )
            {
                start++;
            }
            // Stays nb_variables when the part starts at the end of the store, that is, when the
            // part is empty.
            index_t first_variable { nb_variables };
            for ( auto position = start; position < size
                  && coefficients[position].row == coefficients[start].row;
                  position++ )
            {
                first_variable
                    = std::min( first_variable, coefficients[position].column );
            }
            parts.starts.push_back( start );
            // Kept non-decreasing so that the middles below come out in order.
            first_variables.push_back(
                std::max( first_variables.back(), first_variable ) );
        }
        parts.starts.push_back( size );
        first_variables.push_back( nb_variables );
        // Halfway between the first variables of a part and of the next one: 100 and 220 give 160.
        const auto middle = [&]( index_t part )
        {
            return first_variables[part]
                + ( first_variables[part + 1] - first_variables[part] ) / 2;
        };
        for ( index_t part = 0; part < nb_parts; part++ )
        {
            // With first variables 0, 100, 220, 300, part 1 writes [50, 260); parts p and p + 2
            // meet at middle(p + 1) without overlapping.
            parts.write_begins.push_back( part == 0 ? 0 : middle( part - 1 ) );
            parts.write_ends.push_back(
                part + 1 == nb_parts ? nb_variables : middle( part + 1 ) );
        }
        return parts;
    }

    // Reads the even parts of the rows in parallel, then the odd ones, then
    // adds the deferred products in the parts' order: the sums come out the
    // same whatever the scheduling.
    GatheredProducts gather_products( const SystemView& system,
        const quarn::detail::CoefficientStore& coefficients )
    {
        const auto nb_variables
            = static_cast< index_t >( system.values.size() );
        GatheredProducts products { nb_variables,
            static_cast< std::size_t >( system.stencil.size() ) };
        // The number of parts must be even so that each pass runs exactly half of them.
        const auto parts = cut_store( coefficients, NB_PARTS, nb_variables );
        // Kept after their pass, because their deferred and far lists are read only after both
        // passes.
        std::vector< std::unique_ptr< RowGatherer > > gatherers( NB_PARTS );
        // The even pass must end before the odd one starts, since an odd part's range overlaps the
        // ranges of both neighbouring even parts.
        for ( const index_t parity : { 0, 1 } )
        {
            quarn::parallel_for( NB_PARTS / 2,
                [&]( index_t half )
                {
                    const auto part = 2 * half + parity;
                    gatherers[part]
                        = std::make_unique< RowGatherer >( system, products,
                            parts.write_begins[part], parts.write_ends[part] );
                    auto& gatherer = *gatherers[part];
                    coefficients.for_each_in( parts.starts[part],
                        parts.starts[part + 1],
                        [&]( const auto& coefficient )
                        { gatherer.add( coefficient ); } );
                    // Ends the part's last row, which no later change of row number would flush.
                    gatherer.flush();
                } );
        }
        const auto nb_slots
            = static_cast< std::size_t >( system.stencil.size() );
        // Sequential and in part order, so each deferred sum is added in the same order on every
        // run.
        for ( const auto& gatherer : gatherers )
        {
            for ( const auto& product : gatherer->deferred() )
            {
                if ( product.slot == DeferredProduct::RHS )
                {
                    products.rhs[product.node] += product.value;
                }
                else
                {
                    products.near[product.node * nb_slots
                        + static_cast< std::size_t >( product.slot )]
                        += product.value;
                }
            }
            products.far.insert( products.far.end(), gatherer->far().begin(),
                gatherer->far().end() );
        }
        return products;
    }

    // Adds up the far products of each pair, dropping the zero sums; the
    // stable sort keeps the sums the same from run to run.
    void merge_far_products( std::vector< FarProduct >& products )
    {
        std::stable_sort( products.begin(), products.end(),
            []( const FarProduct& left, const FarProduct& right )
            {
                return std::pair { left.node, left.other }
                < std::pair { right.node, right.other };
            } );
        auto write = products.begin();
        for ( auto read = products.begin(); read != products.end(); )
        {
            FarProduct merged { read->node, read->other, 0. };
            for ( ; read != products.end() && read->node == merged.node
                  && read->other == merged.other;
                  read++ )
            {
                merged.value += read->value;
            }
            if ( merged.value != 0 )
            {
                *write++ = merged;
            }
        }
        products.erase( write, products.end() );
    }

    // The lower columns of AᵀA, rows sorted: the diagonal, then the stencil
    // neighbours and far products of each unknown merged in order.
    quarn::detail::NormalEquations compress( const Lattice& lattice,
        const Stencil& stencil, GatheredProducts products )
    {
        const auto nb_variables = static_cast< index_t >( products.rhs.size() );
        const auto nb_slots = static_cast< std::size_t >( stencil.size() );
        quarn::detail::NormalEquations normal;
        // Unknowns are numbered by increasing variable, so a far list sorted by node is also
        // sorted by unknown.
        std::vector< index_t > unknown_of_variable( nb_variables, NO_ID );
        for ( index_t variable = 0; variable < nb_variables; variable++ )
        {
            if ( products.used[variable] != 0 )
            {
                unknown_of_variable[variable]
                    = static_cast< index_t >( normal.variables.size() );
                normal.variables.push_back( variable );
            }
        }
        const auto nb_unknowns
            = static_cast< index_t >( normal.variables.size() );
        normal.nb_unknowns = nb_unknowns;
        normal.rhs.resize( nb_unknowns );

        merge_far_products( products.far );
        // Counting per unknown, then a prefix sum, gives each unknown's range in the merged far
        // list directly: counts 0, 2, 1 give starts 0, 0, 2, 3.
        std::vector< std::size_t > far_starts(
            std::size_t { nb_unknowns } + 1, 0 );
        for ( const auto& product : products.far )
        {
            // The node of a far product was marked used in flush, so its unknown exists.
            far_starts[unknown_of_variable[product.node] + 1]++;
        }
        std::partial_sum(
            far_starts.begin(), far_starts.end(), far_starts.begin() );

        const auto near = [&]( index_t variable, std::size_t slot )
        { return products.near[variable * nb_slots + slot]; };
        std::vector< std::size_t > counts( nb_unknowns );
        // This first pass only counts, so each column's place is known before any column is
        // written in parallel.
        quarn::parallel_for( nb_unknowns,
            [&]( index_t unknown )
            {
                const auto variable = normal.variables[unknown];
                // One for the diagonal, which is counted and written whatever its value; the other
                // slots count only when non-zero.
                std::size_t count { 1 };
                for ( std::size_t slot = 1; slot < nb_slots; slot++ )
                {
                    count += near( variable, slot ) != 0 ? 1 : 0;
                }
                counts[unknown]
                    = count + far_starts[unknown + 1] - far_starts[unknown];
                normal.rhs[unknown] = products.rhs[variable];
            } );
        normal.column_starts.assign( std::size_t { nb_unknowns } + 1, 0 );
        std::size_t nb_entries { 0 };
        for ( index_t unknown = 0; unknown < nb_unknowns; unknown++ )
        {
            nb_entries += counts[unknown];
            // Throws once the total no longer fits the int column starts.
            quarn::detail::check_nb_normal_entries( nb_entries );
            normal.column_starts[unknown + 1]
                = static_cast< int >( nb_entries );
        }
        // Frees the counts before the entry arrays are allocated.
        counts = {};
        normal.row_indices.resize( nb_entries );
        normal.values.resize( nb_entries );
        // Each unknown writes only its own range of row_indices and values, so the columns fill in
        // parallel.
        quarn::parallel_for( nb_unknowns,
            [&]( index_t unknown )
            {
                const auto variable = normal.variables[unknown];
                const auto linear = lattice.linear_index( variable );
                auto position = static_cast< std::size_t >(
                    normal.column_starts[unknown] );
                const auto write = [&]( index_t other, double value )
                {
                    normal.row_indices[position]
                        = static_cast< int >( unknown_of_variable[other] );
                    normal.values[position] = value;
                    position++;
                };
                write( variable, near( variable, 0 ) );
                auto far = far_starts[unknown];
                const auto far_end = far_starts[unknown + 1];
                for ( std::size_t slot = 1; slot < nb_slots; slot++ )
                {
                    const auto value = near( variable, slot );
                    if ( value == 0 )
                    {
                        continue;
                    }
                    // A non-zero slot comes only from a pair of free entries, both marked used, so
                    // the neighbour has an unknown number.
                    const auto other = lattice.node_at( linear
                        + stencil.linear_offset( static_cast< int >( slot ) ) );
                    // Writes the far products, already sorted by other, that come before this
                    // neighbour.
                    for ( ; far < far_end && products.far[far].other < other;
                          far++ )
                    {
                        write(
                            products.far[far].other, products.far[far].value );
                    }
                    write( other, value );
                }
                // The far products left after the last non-zero neighbour.
                for ( ; far < far_end; far++ )
                {
                    write( products.far[far].other, products.far[far].value );
                }
            } );
        return normal;
    }
} // namespace

namespace quarn::detail
{
    std::optional< NormalEquations > assemble_grid_normal_equations(
        CoefficientStore& coefficients, std::span< const double > rhs,
        std::span< const double > variable_values,
        std::span< const std::uint8_t > locked, index_t dimension,
        std::span< const index_t > positions )
    {
        const auto nb_variables = variable_values.size();
        // columns_end bounds every column, so the gatherers index values, locked and the lattice
        // without further checks.
        if ( dimension == 0 || dimension > quarn::detail::MAX_LATTICE_DIMENSION
            || positions.size() != nb_variables * dimension
            || !coefficients.rows_ascending()
            || coefficients.columns_end() > nb_variables )
        {
            return std::nullopt;
        }
        // Lattice::create can fail as well, and that also returns nothing.
        const auto lattice = Lattice::create( dimension, positions );
        if ( !lattice )
        {
            return std::nullopt;
        }
        const Stencil stencil { *lattice };
        auto products = gather_products(
            { *lattice, stencil, rhs, variable_values, locked }, coefficients );
        // Cleared only after gathering, because the gatherers read the coefficients in place.
        coefficients.clear();
        // Moved, so the large near array is freed when compress returns instead of being kept
        // alongside the result.
        return compress( *lattice, stencil, std::move( products ) );
    }
} // namespace quarn::detail
