/*
 * Factorises a Hermitian positive definite complex matrix, given as its lower half in a CHOLMOD
 * complex sparse matrix, by splitting it at the first separator of a coordinate dissection. Each
 * side plus the whole separator becomes a Half, with its own CHOLMOD workspace and a supernodal
 * factor ordered so the separator comes last. The factor's trailing block B gives B B*, the
 * separator block less that side's Schur update. Impl adds both products, subtracts the separator
 * block once and factorises the resulting dense Schur complement with Eigen. Calls go analyze,
 * factorize, solve, with the two halves run in parallel at each step.
 */
#include "direct/split_factorization.hpp"

#include <algorithm>
#include <array>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include <Eigen/Dense>
#include <omp.h>

#include <corvane/basic/parallel_for.hpp>

#include "memory/huge_pages.hpp"

namespace quarn::detail
{
    namespace
    {
        using Complex = std::complex< double >;
        using DenseMatrix = Eigen::Matrix< Complex, Eigen::Dynamic,
            Eigen::Dynamic, Eigen::ColMajor >;
        using DenseVector = Eigen::Matrix< Complex, Eigen::Dynamic, 1 >;

        constexpr int NB_HALVES = 2;

        // Runs the action on both halves at once. CHOLMOD's parallel loops
        // inside keep to their thread: the two halves already keep two
        // cores busy, and more threads would only contend. The OpenMP
        // setting that does it belongs to the calling thread alone.
        template < typename Action >
        void for_both_halves( const Action& action )
        {
            parallel_for_blocks( NB_HALVES,
                [&]( index_t half )
                {
                    const auto saved_levels = omp_get_max_active_levels();
                    omp_set_max_active_levels( 0 );
                    try
                    {
                        action( static_cast< int >( half ) );
                    }
                    catch ( ... )
                    {
                        // Also restored on the exception path before rethrowing, so an exception
                        // never leaves the calling thread with nested OpenMP parallelism turned
                        // off.
                        omp_set_max_active_levels( saved_levels );
                        throw;
                    }
                    omp_set_max_active_levels( saved_levels );
                } );
        }

        // A CHOLMOD_COMPLEX matrix stores x as interleaved (re, im) doubles, which matches the
        // layout of a std::complex<double> array.
        const Complex* complex_values( const cholmod_sparse& matrix )
        {
            return static_cast< const Complex* >( matrix.x );
        }

        struct DenseDeleter
        {
            // Dense results are freed through the common of the half that made them.
            cholmod_common* common;
            void operator()( cholmod_dense* dense ) const
            {
                cholmod_free_dense( &dense, common );
            }
        };
        using DensePointer = std::unique_ptr< cholmod_dense, DenseDeleter >;

        // One half with the separator: its own nodes, then the separator's,
        // each in increasing node order, as a matrix of its own.
        class Half
        {
        public:
            Half( const cholmod_sparse& matrix, std::vector< int > nodes,
                int nb_own )
                : nodes_( std::move( nodes ) )
                , nb_own_( nb_own )
            {
                // Each half has its own cholmod_common, because both halves call CHOLMOD at the
                // same time and a common holds workspace and statistics.
                cholmod_start( &common_ );
                common_.print = 0;
                gather_pattern( matrix );
            }
            ~Half()
            {
                cholmod_free_factor( &factor_, &common_ );
                cholmod_finish( &common_ );
            }
            Half( const Half& ) = delete;
            Half& operator=( const Half& ) = delete;

            // Constrained minimum degree over the parts, the separator last
            // (and kept last: no postorder), then the symbolic analysis.
            bool analyze( std::vector< int > parts )
            {
                // A copy of the header with its values dropped. CAMD orders by pattern alone, and
                // the member vectors are left untouched.
                auto pattern = view();
                pattern.xtype = CHOLMOD_PATTERN;
                pattern.x = nullptr;
                std::vector< int > order( nodes_.size() );
                // parts gives every local node a constraint set, and CAMD orders lower sets first.
                // The separator's set is the largest in both halves, so it comes last.
                if ( cholmod_camd( &pattern, nullptr, 0, parts.data(),
                         order.data(), &common_ )
                    == 0 )
                {
                    return false;
                }
                // A single method with the given ordering makes CHOLMOD use the CAMD order as it
                // stands. Turning postorder off keeps the elimination-tree postorder from moving
                // separator nodes ahead of own ones.
                common_.nmethods = 1;
                common_.method[0].ordering = CHOLMOD_GIVEN;
                common_.postorder = 0;
                common_.supernodal = CHOLMOD_SUPERNODAL;
                auto matrix = view();
                factor_ = cholmod_analyze_p(
                    &matrix, order.data(), nullptr, 0, &common_ );
                // extract_separator_block reads the supernodal layout, so a simplicial factor is
                // refused.
                if ( factor_ == nullptr || factor_->is_super == 0 )
                {
                    return false;
                }
                const auto* permutation
                    = static_cast< const int* >( factor_->Perm );
                const auto nb_nodes = static_cast< int >( nodes_.size() );
                separator_index_.resize(
                    static_cast< std::size_t >( nb_nodes - nb_own_ ) );
                // The trailing factor positions must hold only separator nodes; this records which
                // separator node each one holds. Example: with 5 own nodes, Perm[6] = 8 means
                // factor position 6 holds local node 8, the separator's fourth node, so
                // separator_index_[1] = 3.
                for ( auto position = nb_own_; position < nb_nodes; position++ )
                {
                    if ( permutation[position] < nb_own_ )
                    {
                        return false;
                    }
                    separator_index_[position - nb_own_]
                        = permutation[position] - nb_own_;
                }
                return true;
            }

            FactorizationStatus factorize( const cholmod_sparse& matrix )
            {
                const auto* values = complex_values( matrix );
                // New values come from the whole matrix through the recorded sources, conjugating
                // entries that moved to the other triangle. The pattern and the analysis are
                // reused, so the matrix must keep the pattern it had in analyze.
                for ( std::size_t entry = 0; entry < sources_.size(); entry++ )
                {
                    const auto source = sources_[entry];
                    values_[entry] = source >= 0
                        ? values[source]
                        : std::conj( values[-source - 1] );
                }
                auto local = view();
                // cholmod_factorize can return true while setting a warning status such as
                // CHOLMOD_NOT_POSDEF, so the status is checked as well.
                if ( cholmod_factorize( &local, factor_, &common_ ) == 0
                    || common_.status != CHOLMOD_OK )
                {
                    return common_.status == CHOLMOD_NOT_POSDEF
                        ? FactorizationStatus::not_positive_definite
                        : FactorizationStatus::failed;
                }
                extract_separator_block();
                // Treating B as lower triangular makes this the dense Hermitian block B B*, with
                // both triangles filled, ready to be added by separator index.
                separator_product_
                    = separator_block_.triangularView< Eigen::Lower >()
                    * separator_block_.adjoint();
                return FactorizationStatus::succeeded;
            }

            // L's last block B, by factor position past the own nodes.
            [[nodiscard]] const DenseMatrix& separator_block() const
            {
                return separator_block_;
            }

            // B B*, the separator block less the half's Schur update.
            [[nodiscard]] const DenseMatrix& separator_product() const
            {
                return separator_product_;
            }

            // Separator index (separator nodes in increasing order) of each
            // factor position past the own nodes.
            [[nodiscard]] const std::vector< int >& separator_index() const
            {
                return separator_index_;
            }

            // Forward substitution of the own part of b with the separator's
            // part zero: y (own part, factor order) and -B^-1 X y in the
            // separator's part, X being L's block below the own columns.
            std::optional< DenseVector > forward( const Complex* rhs )
            {
                const auto nb_nodes = nodes_.size();
                // Zero-filled, so the separator's part of the right-hand side is zero, as the
                // forward result requires.
                DensePointer local { cholmod_zeros( nb_nodes, 1,
                                         CHOLMOD_COMPLEX, &common_ ),
                    { &common_ } };
                if ( !local )
                {
                    return std::nullopt;
                }
                auto* entries = static_cast< Complex* >( local->x );
                for ( int node = 0; node < nb_own_; node++ )
                {
                    entries[node] = rhs[nodes_[node]];
                }
                // P permutes into factor order and then L is solved. The own part becomes y, and
                // because the separator part starts at zero its rows become -B^-1 X y.
                const auto forward
                    = apply( { CHOLMOD_P, CHOLMOD_L }, std::move( local ) );
                if ( !forward )
                {
                    return std::nullopt;
                }
                const auto* solved
                    = static_cast< const Complex* >( forward->x );
                // Copied out of the CHOLMOD vector, which its DensePointer frees when the function
                // returns.
                return DenseVector { Eigen::Map< const DenseVector >(
                    solved, static_cast< Eigen::Index >( nb_nodes ) ) };
            }

            // Back substitution with the separator's solution known: writes
            // the own nodes' solution.
            bool backward( DenseVector forward_result,
                const DenseVector& separator_solution, Complex* solution )
            {
                const auto nb_separator
                    = static_cast< Eigen::Index >( separator_index_.size() );
                DenseVector separator_part( nb_separator );
                for ( Eigen::Index position = 0; position < nb_separator;
                      position++ )
                {
                    // Reorders the separator solution from separator index into this half's factor
                    // positions.
                    separator_part[position]
                        = separator_solution[separator_index_[position]];
                }
                // The last rows of the upper solve must reproduce the known separator solution.
                // With B* times that solution as their right-hand side, the L* solve gives it back
                // there, and the own part follows from it as y less X* times the separator
                // solution.
                forward_result.tail( nb_separator )
                    = separator_block_.triangularView< Eigen::Lower >()
                          .adjoint()
                    * separator_part;
                DensePointer local { cholmod_zeros( nodes_.size(), 1,
                                         CHOLMOD_COMPLEX, &common_ ),
                    { &common_ } };
                if ( !local )
                {
                    return false;
                }
                std::copy( forward_result.data(),
                    forward_result.data() + forward_result.size(),
                    static_cast< Complex* >( local->x ) );
                // Solves with L*, then applies P transposed to return to local node order.
                const auto unpermuted
                    = apply( { CHOLMOD_Lt, CHOLMOD_Pt }, std::move( local ) );
                if ( !unpermuted )
                {
                    return false;
                }
                const auto* entries
                    = static_cast< const Complex* >( unpermuted->x );
                // Only own nodes are written, so the two halves never write the same entry of the
                // solution.
                for ( int node = 0; node < nb_own_; node++ )
                {
                    solution[nodes_[node]] = entries[node];
                }
                return true;
            }

            [[nodiscard]] double nb_nonzeros() const
            {
                return common_.lnz;
            }
            [[nodiscard]] double flops() const
            {
                // A complex multiply-add is four real ones.
                return 4 * common_.fl;
            }
            [[nodiscard]] std::size_t bytes() const
            {
                // Valid only after analyze has produced a factor. Supernodal values are complex
                // and row indices int.
                return factor_->xsize * sizeof( Complex )
                    + factor_->ssize * sizeof( int );
            }

        private:
            // The factor's systems (CHOLMOD_P, CHOLMOD_L, ...) applied in
            // turn; nothing on failure.
            DensePointer apply(
                std::initializer_list< int > systems, DensePointer vector )
            {
                // A failed solve yields a null pointer, which ends the chain and is returned as
                // is.
                for ( const auto system : systems )
                {
                    if ( !vector )
                    {
                        break;
                    }
                    vector = DensePointer { cholmod_solve( system, factor_,
                                                vector.get(), &common_ ),
                        { &common_ } };
                }
                return vector;
            }

            // A header over the member vectors, made without copying. It stays valid only while
            // those vectors are not resized. stype -1 marks a symmetric matrix stored by its lower
            // half.
            cholmod_sparse view()
            {
                cholmod_sparse matrix {};
                matrix.nrow = nodes_.size();
                matrix.ncol = nodes_.size();
                matrix.nzmax = row_indices_.size();
                matrix.p = column_starts_.data();
                matrix.i = row_indices_.data();
                matrix.x = values_.data();
                matrix.stype = -1;
                matrix.itype = CHOLMOD_INT;
                matrix.xtype = CHOLMOD_COMPLEX;
                matrix.dtype = CHOLMOD_DOUBLE;
                matrix.sorted = 1;
                matrix.packed = 1;
                return matrix;
            }

            // The half's lower half from the whole matrix's: an entry whose
            // ends swap order is stored conjugated in the other triangle.
            void gather_pattern( const cholmod_sparse& matrix )
            {
                const auto nb_nodes = static_cast< int >( nodes_.size() );
                // Local index of every node of the whole matrix, or -1 outside this half. An entry
                // is kept only if both its ends are in the half, so an entry between the two
                // sides' own nodes belongs to neither half.
                std::vector< int > local_of( matrix.nrow, -1 );
                for ( int local = 0; local < nb_nodes; local++ )
                {
                    local_of[nodes_[local]] = local;
                }
                // Counted by column first, then placed and sorted by row.
                const auto* starts = static_cast< const int* >( matrix.p );
                const auto* rows = static_cast< const int* >( matrix.i );
                const auto for_each_entry = [&]( const auto& action )
                {
                    for ( std::size_t column = 0; column < matrix.ncol;
                          column++ )
                    {
                        const auto local_column = local_of[column];
                        if ( local_column < 0 )
                        {
                            continue;
                        }
                        for ( auto entry = starts[column];
                              entry < starts[column + 1]; entry++ )
                        {
                            const auto local_row = local_of[rows[entry]];
                            if ( local_row >= 0 )
                            {
                                action( local_row, local_column, entry );
                            }
                        }
                    }
                };
                // Counts go into column_starts_[c + 1] and a prefix sum turns them into column
                // starts. Local order differs from the whole matrix's, so an entry is counted in
                // the column of its smaller local end.
                column_starts_.assign( nodes_.size() + 1, 0 );
                for_each_entry( [&]( int row, int column, int /*entry*/ )
                    { column_starts_[std::min( row, column ) + 1]++; } );
                for ( int node = 0; node < nb_nodes; node++ )
                {
                    column_starts_[node + 1] += column_starts_[node];
                }
                const auto nb_entries
                    = static_cast< std::size_t >( column_starts_.back() );
                // Row, then the whole matrix's entry, negated when stored
                // conjugated (entries never reach 2^31 in 32-bit CHOLMOD).
                std::vector< std::pair< int, int > > placed;
                resize_with_huge_pages( placed, nb_entries );
                auto next = column_starts_;
                for_each_entry(
                    [&]( int row, int column, int entry )
                    {
                        // Example: whole entry 12 at row 7, column 3, with local indices 1 and 4,
                        // lies above the local diagonal. Column 1 therefore gets row 4 with source
                        // -13, which factorize reads as the conjugate of entry 12.
                        placed[next[std::min( row, column )]++] = row >= column
                            ? std::pair { row, entry }
                            : std::pair { column, -entry - 1 };
                    } );
                resize_with_huge_pages( row_indices_, nb_entries );
                resize_with_huge_pages( sources_, nb_entries );
                for ( int node = 0; node < nb_nodes; node++ )
                {
                    const auto begin = placed.begin() + column_starts_[node];
                    const auto end = placed.begin() + column_starts_[node + 1];
                    // Sorting the pairs by row gives the sorted columns that view() declares.
                    std::sort( begin, end );
                    for ( auto entry = begin; entry != end; ++entry )
                    {
                        const auto index = entry - placed.begin();
                        row_indices_[index] = entry->first;
                        sources_[index] = entry->second;
                    }
                }
                // Sized only here; factorize fills the values through sources_.
                resize_with_huge_pages( values_, nb_entries );
            }

            // Copies the factor's columns past the own nodes, a dense lower
            // triangle, from the supernodes holding them.
            void extract_separator_block()
            {
                const auto nb_separator
                    = static_cast< Eigen::Index >( separator_index_.size() );
                // Zeroed because a supernode stores only the rows in its own row list, and
                // separator rows missing from it are zeros of B.
                separator_block_.setZero( nb_separator, nb_separator );
                const auto* super = static_cast< const int* >( factor_->super );
                const auto* row_starts
                    = static_cast< const int* >( factor_->pi );
                const auto* value_starts
                    = static_cast< const int* >( factor_->px );
                const auto* rows = static_cast< const int* >( factor_->s );
                const auto* values
                    = static_cast< const Complex* >( factor_->x );
                // In each supernode, s holds row indices starting at pi, and its first nb_columns
                // rows are the supernode's own columns. Values start at px, column-major, nb_rows
                // per column.
                for ( std::size_t node = 0; node < factor_->nsuper; node++ )
                {
                    const auto first_column = super[node];
                    const auto nb_columns = super[node + 1] - first_column;
                    // A supernode lying wholly among the own columns holds no part of B. One that
                    // straddles nb_own_ is kept, and its own columns are skipped below.
                    if ( super[node + 1] <= nb_own_ )
                    {
                        continue;
                    }
                    const auto nb_rows
                        = row_starts[node + 1] - row_starts[node];
                    for ( int column = 0; column < nb_columns; column++ )
                    {
                        const auto factor_column = first_column + column;
                        if ( factor_column < nb_own_ )
                        {
                            continue;
                        }
                        // Starts at the diagonal, because the rows above it in the column-major
                        // block are unused upper-triangle space.
                        for ( auto row = column; row < nb_rows; row++ )
                        {
                            separator_block_(
                                rows[row_starts[node] + row] - nb_own_,
                                factor_column - nb_own_ )
                                = values[value_starts[node] + row
                                    + column * nb_rows];
                        }
                    }
                }
            }

            std::vector< int > nodes_;
            // Count of leading local nodes that belong to this side; the remaining local nodes are
            // the separator's.
            int nb_own_;
            cholmod_common common_ {};
            cholmod_factor* factor_ { nullptr };
            std::vector< int > column_starts_;
            std::vector< int > row_indices_;
            std::vector< Complex > values_;
            // The whole matrix's entry of each of the half's, as
            // -(entry + 1) when it is stored conjugated.
            std::vector< int > sources_;
            std::vector< int > separator_index_;
            DenseMatrix separator_block_;
            DenseMatrix separator_product_;
        };
    } // namespace

    class SplitFactorization::Impl
    {
    public:
        // Puts each node either in the separator (the last part) or on the side its part belongs
        // to. Each list keeps increasing node order, which the separator index and Half's local
        // numbering rely on.
        Impl( const cholmod_sparse& matrix,
            const CoordinateDissection& dissection )
        {
            const auto nb_nodes = static_cast< int >( matrix.nrow );
            const auto separator_part = dissection.nb_parts - 1;
            auto& own = own_nodes_;
            for ( int node = 0; node < nb_nodes; node++ )
            {
                const auto part = dissection.part[node];
                if ( part == separator_part )
                {
                    separator_.push_back( node );
                }
                else
                {
                    // Half 0 is the left side of the first cut and half 1 the right side.
                    own[part < dissection.nb_left_parts ? 0 : 1].push_back(
                        node );
                }
            }
            // Separator entry positions are recorded once here; factorize refreshes their values
            // from each new matrix.
            gather_separator_block( matrix );
        }

        bool analyze( const cholmod_sparse& matrix,
            const CoordinateDissection& dissection )
        {
            // A split needs both sides and a separator. Otherwise analyze fails and the caller
            // gets no factorisation.
            if ( separator_.empty() || own_nodes_[0].empty()
                || own_nodes_[1].empty() )
            {
                return false;
            }
            std::array< bool, NB_HALVES > analysed {};
            const auto separator_part = dissection.nb_parts - 1;
            for_both_halves(
                [&]( int half )
                {
                    // Constraint sets numbered from 0 in each half.
                    const auto first_part
                        = half == 0 ? 0 : dissection.nb_left_parts;
                    std::vector< int > parts;
                    for ( const auto node : own_nodes_[half] )
                    {
                        parts.push_back( dissection.part[node] - first_part );
                    }
                    parts.resize( parts.size() + separator_.size(),
                        separator_part - first_part );
                    auto nodes = own_nodes_[half];
                    nodes.insert(
                        nodes.end(), separator_.begin(), separator_.end() );
                    // Each half is built and analysed on its own thread and writes only its own
                    // slot of halves_ and analysed.
                    halves_[half]
                        = std::make_unique< Half >( matrix, std::move( nodes ),
                            static_cast< int >( own_nodes_[half].size() ) );
                    analysed[half]
                        = halves_[half]->analyze( std::move( parts ) );
                } );
            return analysed[0] && analysed[1];
        }

        FactorizationStatus factorize( const cholmod_sparse& matrix )
        {
            std::array< FactorizationStatus, NB_HALVES > statuses {};
            // Each half writes its own status slot. A failure of the left half is reported ahead
            // of the right's.
            for_both_halves( [&]( int half )
                { statuses[half] = halves_[half]->factorize( matrix ); } );
            for ( const auto status : statuses )
            {
                if ( status != FactorizationStatus::succeeded )
                {
                    return status;
                }
            }
            // B1 B1* + B2 B2* - H's separator block, by separator index.
            fill_separator_block( matrix );
            const auto size = static_cast< Eigen::Index >( separator_.size() );
            // Starts from minus the separator block D. Each product is D less one side's update U,
            // so the sum holds D twice and one copy must go, leaving D - U1 - U2, the separator's
            // Schur complement.
            DenseMatrix schur = -separator_matrix_;
            for ( const auto& half : halves_ )
            {
                const auto& product = half->separator_product();
                const auto& index = half->separator_index();
                for ( Eigen::Index column = 0; column < size; column++ )
                {
                    for ( Eigen::Index row = 0; row < size; row++ )
                    {
                        // index maps factor positions to separator indices, so each half's product
                        // lands on the right rows and columns.
                        schur( index[row], index[column] )
                            += product( row, column );
                    }
                }
            }
            // Dense Cholesky of the Schur complement. A failure means the matrix is reported as
            // not positive definite.
            schur_.compute( schur );
            return schur_.info() == Eigen::Success
                ? FactorizationStatus::succeeded
                : FactorizationStatus::not_positive_definite;
        }

        bool solve(
            std::span< const double > rhs, std::span< double > solution )
        {
            // Double vectors read as complex values, two doubles (re, im) per complex unknown.
            const auto* right
                = reinterpret_cast< const Complex* >( rhs.data() );
            auto* result = reinterpret_cast< Complex* >( solution.data() );
            std::array< std::optional< DenseVector >, NB_HALVES > forward;
            for_both_halves( [&]( int half )
                { forward[half] = halves_[half]->forward( right ); } );
            if ( !forward[0] || !forward[1] )
            {
                return false;
            }
            // The separator's equations once both halves are eliminated:
            // S x = b - X1 y1 - X2 y2, with X y = -B (B^-1 X y).
            const auto size = static_cast< Eigen::Index >( separator_.size() );
            DenseVector separator_rhs( size );
            for ( Eigen::Index index = 0; index < size; index++ )
            {
                separator_rhs[index] = right[separator_[index]];
            }
            for ( int half = 0; half < NB_HALVES; half++ )
            {
                const auto& block = halves_[half]->separator_block();
                // B times the forward tail -B^-1 X y gives -X y, which is added from factor
                // positions to separator indices.
                const DenseVector update
                    = block.triangularView< Eigen::Lower >()
                    * forward[half]->tail( size );
                const auto& index = halves_[half]->separator_index();
                for ( Eigen::Index position = 0; position < size; position++ )
                {
                    separator_rhs[index[position]] += update[position];
                }
            }
            const DenseVector separator_solution
                = schur_.solve( separator_rhs );
            for ( Eigen::Index index = 0; index < size; index++ )
            {
                // Written before the back substitutions, which write only own nodes, so the
                // threads touch disjoint entries.
                result[separator_[index]] = separator_solution[index];
            }
            std::array< bool, NB_HALVES > solved {};
            for_both_halves(
                [&]( int half )
                {
                    // The forward result is moved in, because backward overwrites its tail.
                    solved[half]
                        = halves_[half]->backward( std::move( *forward[half] ),
                            separator_solution, result );
                } );
            return solved[0] && solved[1];
        }

        [[nodiscard]] double nb_nonzeros() const
        {
            const auto size = static_cast< double >( separator_.size() );
            // Example: a separator of 100 nodes adds its lower triangle of 5050 entries.
            return halves_[0]->nb_nonzeros() + halves_[1]->nb_nonzeros()
                + 0.5 * size * ( size + 1 );
        }

        [[nodiscard]] double flops() const
        {
            // The two products and the dense factorisation, complex.
            const auto size = static_cast< double >( separator_.size() );
            // The bracket comes to n³ complex operations, four real ones each. A 100-node
            // separator adds 4e6.
            return halves_[0]->flops() + halves_[1]->flops()
                + 4 * ( 2 * size * size * size / 3 + size * size * size / 3 );
        }

        [[nodiscard]] std::size_t bytes() const
        {
            const auto size = separator_.size();
            // Three dense n-by-n complex blocks. For n = 100 with 8-byte doubles this is 480,000
            // bytes.
            return halves_[0]->bytes() + halves_[1]->bytes()
                + 3 * size * size * sizeof( Complex );
        }

    private:
        // H's separator block, full, by separator index.
        void gather_separator_block( const cholmod_sparse& matrix )
        {
            const auto size = static_cast< Eigen::Index >( separator_.size() );
            // Maps nodes to separator indices. Only entries with both ends on the separator are
            // kept, each once, as the lower half stores them.
            std::vector< int > index_of( matrix.nrow, -1 );
            for ( Eigen::Index index = 0; index < size; index++ )
            {
                index_of[separator_[index]] = static_cast< int >( index );
            }
            separator_sources_.clear();
            const auto* starts = static_cast< const int* >( matrix.p );
            const auto* rows = static_cast< const int* >( matrix.i );
            for ( const auto column : separator_ )
            {
                for ( auto entry = starts[column]; entry < starts[column + 1];
                      entry++ )
                {
                    const auto row = index_of[rows[entry]];
                    if ( row >= 0 )
                    {
                        separator_sources_.push_back(
                            { row, index_of[column], entry } );
                    }
                }
            }
        }

        void fill_separator_block( const cholmod_sparse& matrix )
        {
            const auto size = static_cast< Eigen::Index >( separator_.size() );
            separator_matrix_.setZero( size, size );
            const auto* values = complex_values( matrix );
            for ( const auto& [row, column, entry] : separator_sources_ )
            {
                // Off-diagonal entries are mirrored conjugated, so the block is fully Hermitian
                // before the products are added to its negative.
                separator_matrix_( row, column ) = values[entry];
                if ( row != column )
                {
                    separator_matrix_( column, row )
                        = std::conj( values[entry] );
                }
            }
        }

        // The separator indices of an entry's two ends, and the entry's position in the whole
        // matrix's values.
        struct SeparatorEntry
        {
            int row;
            int column;
            int entry;
        };

        std::vector< int > separator_;
        std::array< std::vector< int >, NB_HALVES > own_nodes_;
        std::array< std::unique_ptr< Half >, NB_HALVES > halves_;
        std::vector< SeparatorEntry > separator_sources_;
        // The whole matrix's block on the separator, both triangles.
        DenseMatrix separator_matrix_;
        // Lower Cholesky of the separator's Schur complement. factorize computes it and every
        // solve reuses it.
        Eigen::LLT< DenseMatrix > schur_;
    };
} // namespace quarn::detail

namespace quarn::detail
{
    // Only analyze builds one, always with an Impl that analysed successfully.
    SplitFactorization::SplitFactorization( std::unique_ptr< Impl > impl )
        : impl_( std::move( impl ) )
    {
    }
    SplitFactorization::SplitFactorization(
        SplitFactorization&& ) noexcept = default;
    SplitFactorization& SplitFactorization::operator=(
        SplitFactorization&& ) noexcept = default;
    // Defaulted here, where Impl is complete, since std::unique_ptr needs the complete type to
    // destroy it.
    SplitFactorization::~SplitFactorization() = default;

    std::optional< SplitFactorization > SplitFactorization::analyze(
        const cholmod_sparse& matrix, const CoordinateDissection& dissection )
    {
        // Fewer than three parts cannot hold two sides and a separator; a graph too small to cut
        // has a single part.
        if ( dissection.nb_parts < 3 )
        {
            return std::nullopt;
        }
        auto impl = std::make_unique< Impl >( matrix, dissection );
        // An empty side or separator, a failed ordering, or a factor that does not keep the
        // separator last each give nullopt.
        if ( !impl->analyze( matrix, dissection ) )
        {
            return std::nullopt;
        }
        return SplitFactorization { std::move( impl ) };
    }

    FactorizationStatus SplitFactorization::factorize(
        const cholmod_sparse& matrix )
    {
        // The matrix must have the pattern given to analyze, since entry positions were recorded
        // from it.
        return impl_->factorize( matrix );
    }

    bool SplitFactorization::solve(
        std::span< const double > rhs, std::span< double > solution )
    {
        // rhs and solution hold two doubles per complex unknown. Call only after factorize has
        // succeeded.
        return impl_->solve( rhs, solution );
    }

    double SplitFactorization::nb_nonzeros() const
    {
        return impl_->nb_nonzeros();
    }

    double SplitFactorization::flops() const
    {
        return impl_->flops();
    }

    std::size_t SplitFactorization::bytes() const
    {
        return impl_->bytes();
    }
} // namespace quarn::detail
