/*
 * Solves for one value per grid vertex across MPI processes with PETSc, as a least-squares problem
 * whose normal equations combine curvature rows at the vertices with data rows from value points.
 * Impl builds a DMDA vertex layout at construction. set_value_points counts the points over all
 * processes and routes them to the processes they concern. compute_scalar_function turns the
 * touching points into data rows, preallocates and fills the matrix and right-hand side, solves by
 * multigrid and keeps the solution with its ghost layers. value and interpolate read those kept
 * values, so they need compute_scalar_function to have run; the public class only forwards to
 * Impl.
 */
#include "distributed_curvature_minimization.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>
#include <petscdmda.h>
#include <petscksp.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>
#include <quarn/numerics/scalar_function/scalar_function_evaluation.hpp>

#include "curvature_normal_window.hpp"
#include "multigrid_solve.hpp"
#include "petsc_check.hpp"
#include "process_grid.hpp"
#include "route_value_points.hpp"

namespace
{
    using quarn::index_t;
    using quarn::local_index_t;
    using quarn::detail::petsc_check;
    using quarn::detail::PetscHandle;

    // Couplings reach two vertices along each axis, so do the ghost layers.
    constexpr PetscInt STENCIL_WIDTH = 2;

    template < index_t dimension >
    using Core = quarn::internal::FDMCurvatureMinimizationImpl< dimension >;

    // A data row as (vertex, coefficient) pairs and its right-hand side.
    template < index_t dimension >
    struct DataRow
    {
        // The inline capacity of twice the cell vertex count keeps rows up to that length off the
        // heap; longer rows still work by allocating.
        absl::InlinedVector<
            std::pair< std::array< index_t, dimension >, double >,
            2 * Core< dimension >::NB_CELL_VERTICES >
            coefficients;
        // Already multiplied by the point weight, and for enlarged rows by the enlarged ratio, in
        // add_data_rows.
        double rhs { 0. };
    };

} // namespace

namespace quarn
{
    // State is filled in three stages: the layout in the constructor, the points in
    // set_value_points, the values in compute_scalar_function.
    template < index_t dimension >
    class DistributedCurvatureMinimization< dimension >::Impl
    {
        using Window = detail::CurvatureNormalWindow< dimension >;

    public:
        Impl( MPI_Comm communicator, const Point< dimension >& origin,
            const std::array< index_t, dimension >& cells_number,
            const std::array< double, dimension >& cells_length )
            : communicator_ { communicator }
            , grid_ { origin, cells_number, cells_length }
        {
            // The layout must exist before set_value_points, since routing reads slabs_.
            create_grid_layout();
        }

        void set_value_points(
            std::span< const DistributedValuePoint< dimension > > points )
        {
            const auto nb_given = static_cast< std::uint64_t >( points.size() );
            // Collective over the communicator: every process must call set_value_points, even
            // with no points; the global total feeds curvature_node_weight.
            MPI_Allreduce( &nb_given, &nb_value_points_, 1, MPI_UINT64_T,
                MPI_SUM, communicator_ );
            // Touching points feed the data rows here; owned points are only handed back by
            // owned_value_points.
            auto routed = detail::route_value_points(
                communicator_, grid_, slabs_, points );
            touching_points_ = std::move( routed.touching );
            owned_points_ = std::move( routed.owned );
        }

        DistributedSolveReport compute_scalar_function()
        {
            // Computed first because it throws when there are fewer equations than unknowns,
            // before anything is assembled.
            const auto node_weight = curvature_node_weight();
            std::vector< DataRow< dimension > > data_rows;
            for ( const auto& point : touching_points_ )
            {
                // Each point adds one or two rows.
                add_data_rows( point, data_rows );
            }
            PetscHandle< Mat, MatDestroy > matrix;
            create_matrix( node_weight, data_rows, &matrix );
            PetscHandle< Vec, VecDestroy > rhs;
            PetscHandle< Vec, VecDestroy > solution;
            petsc_check( DMCreateGlobalVector( dm_, &rhs ), "assemble" );
            petsc_check( DMCreateGlobalVector( dm_, &solution ), "assemble" );
            add_data_rhs( data_rows, rhs );
            // Released before the solve, since only the assembled matrix and right-hand side are
            // needed from here on.
            data_rows = {};
            auto report = detail::solve_by_multigrid(
                communicator_, dm_, multigrid_levels(), matrix, rhs, solution );
            // Fills values_ with owned and ghost values so that value() and interpolate() can
            // answer locally.
            keep_values( solution );
            return report;
        }

        [[nodiscard]] const LightRegularGrid< dimension >& grid() const
        {
            return grid_;
        }

        [[nodiscard]] const VertexBox< dimension >& owned_vertices() const
        {
            return owned_;
        }

        [[nodiscard]] double value( const VertexIndices& vertex ) const
        {
            // Only owned and ghost vertices have a value here, at the position local_index gives.
            return values_[local_index( vertex )];
        }

        [[nodiscard]] std::span< const DistributedValuePoint< dimension > >
        owned_value_points() const
        {
            return owned_points_;
        }

        [[nodiscard]] double interpolate(
            const Point< dimension >& position ) const
        {
            // The first cell containing the position is used when it lies on a shared face; the
            // corners of that cell must be owned or ghost vertices of this process.
            const auto cell = grid_.cells( position ).front();
            std::array< double, Core< dimension >::NB_CELL_VERTICES > corners;
            for ( local_index_t k = 0; k < Core< dimension >::NB_CELL_VERTICES;
                  ++k )
            {
                corners[k] = value( grid_.cell_vertex_indices( cell, k ) );
            }
            return evaluate_in_cell< dimension >(
                grid_, cell, position, corners )
                .value;
        }

        ~Impl()
        {
            if ( dm_ != nullptr )
            {
                DMDestroy( &dm_ );
            }
        }

    private:
        void create_grid_layout()
        {
            // Axes beyond the dimension stay at 1, so in 2D only the first two entries are read.
            std::array< PetscInt, 3 > sizes { 1, 1, 1 };
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                sizes[axis] = static_cast< PetscInt >(
                    grid_.nb_vertices_in_direction( axis ) );
            }
            int nb_processes_total { 1 };
            MPI_Comm_size( communicator_, &nb_processes_total );
            // process_grid chooses how many processes split each axis, given the vertex counts and
            // the stencil width.
            const auto split = detail::process_grid(
                nb_processes_total, dimension, sizes, STENCIL_WIDTH );
            if constexpr ( dimension == 2 )
            {
                // One degree of freedom per vertex, a box stencil two vertices wide so diagonal
                // couplings reach ghost layers, and no periodic boundaries.
                petsc_check( DMDACreate2d( communicator_, DM_BOUNDARY_NONE,
                                 DM_BOUNDARY_NONE, DMDA_STENCIL_BOX, sizes[0],
                                 sizes[1], split[0], split[1], 1, STENCIL_WIDTH,
                                 nullptr, nullptr, &dm_ ),
                    "DistributedCurvatureMinimization" );
            }
            else
            {
                petsc_check( DMDACreate3d( communicator_, DM_BOUNDARY_NONE,
                                 DM_BOUNDARY_NONE, DM_BOUNDARY_NONE,
                                 DMDA_STENCIL_BOX, sizes[0], sizes[1], sizes[2],
                                 split[0], split[1], split[2], 1, STENCIL_WIDTH,
                                 nullptr, nullptr, nullptr, &dm_ ),
                    "DistributedCurvatureMinimization" );
            }
            // Command-line options may override the layout, so they are read before DMSetUp fixes
            // it; owned and ghost corners are only queried afterwards.
            petsc_check(
                DMSetFromOptions( dm_ ), "DistributedCurvatureMinimization" );
            petsc_check( DMSetUp( dm_ ), "DistributedCurvatureMinimization" );

            std::array< PetscInt, 3 > first {}, count {}, ghost_first {},
                ghost_count {};
            // Owned range per axis; the ghost corners read next extend it by up to STENCIL_WIDTH
            // vertices on each side that has a neighbouring process.
            DMDAGetCorners( dm_, &first[0], &first[1], &first[2], &count[0],
                &count[1], &count[2] );
            DMDAGetGhostCorners( dm_, &ghost_first[0], &ghost_first[1],
                &ghost_first[2], &ghost_count[0], &ghost_count[1],
                &ghost_count[2] );
            std::array< PetscInt, 3 > nb_processes { 1, 1, 1 };
            DMDAGetInfo( dm_, nullptr, nullptr, nullptr, nullptr,
                &nb_processes[0], &nb_processes[1], &nb_processes[2], nullptr,
                nullptr, nullptr, nullptr, nullptr, nullptr );
            // For each axis, the number of vertices owned by each slab of processes.
            std::array< const PetscInt*, 3 > ranges { nullptr, nullptr,
                nullptr };
            DMDAGetOwnershipRanges( dm_, &ranges[0], &ranges[1], &ranges[2] );
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                owned_.first[axis] = static_cast< index_t >( first[axis] );
                owned_.count[axis] = static_cast< index_t >( count[axis] );
                ghost_first_[axis]
                    = static_cast< index_t >( ghost_first[axis] );
                ghost_count_[axis]
                    = static_cast< index_t >( ghost_count[axis] );
                auto& starts = slabs_.starts[axis];
                // Prefix sums of the slab sizes: ranges {4, 3, 3} give starts {0, 4, 7, 10}, so
                // slab s spans [starts[s], starts[s + 1]) and the number of slabs is starts.size()
                // - 1.
                starts.assign( 1, 0 );
                for ( PetscInt slab = 0; slab < nb_processes[axis]; ++slab )
                {
                    starts.push_back( starts.back()
                        + static_cast< index_t >( ranges[axis][slab] ) );
                }
            }
        }

        // The single-process solver's weight, with its counts taken in
        // 64 bits: grids split between processes outgrow 32-bit products.
        [[nodiscard]] double curvature_node_weight() const
        {
            std::uint64_t nb_computation_nodes { 1 };
            std::uint64_t nb_nodes { 1 };
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                const auto cells = grid_.nb_cells_in_direction( axis );
                // Computation nodes are the interior vertices, cells - 1 per axis, while every
                // vertex is a node, cells + 1 per axis: 10 by 10 cells give 81 computation nodes
                // and 121 nodes.
                nb_computation_nodes *= cells - 1;
                nb_nodes *= cells + 1;
            }
            const auto nb_equations
                = Core< dimension >::NB_DERIVATIVES * nb_computation_nodes;
            // Throws when the data points and curvature equations together are fewer than the
            // unknowns.
            if ( nb_value_points_ + nb_equations < nb_nodes )
            {
                throw CorvaneException { "[DistributedCurvatureMinimization::"
                                         "compute_scalar_function] There are "
                                         "not enough data and computation "
                                         "points ( There are ",
                    nb_equations, " equations from computation nodes, and ",
                    nb_nodes, " node on which a value is computed)." };
            }
            // The weight depends on the truncated ratio only: hand it over as
            // a ratio to one point when the counts do not fit.
            constexpr auto LARGEST = std::numeric_limits< index_t >::max();
            // With nb_equations 6e9 and 3e9 value points the ratio 2 is passed with one point;
            // with no value points both counts passed are 0.
            if ( nb_equations > LARGEST || nb_value_points_ > LARGEST )
            {
                const auto ratio = nb_value_points_ == 0
                    ? 0
                    : std::min< std::uint64_t >(
                        nb_equations / nb_value_points_, LARGEST );
                return Core< dimension >::curvature_node_weight(
                    grid_.cell_size(), static_cast< index_t >( ratio ),
                    nb_value_points_ == 0 ? 0 : 1 );
            }
            // Both counts fit in index_t, so they are passed exactly.
            return Core< dimension >::curvature_node_weight( grid_.cell_size(),
                static_cast< index_t >( nb_equations ),
                static_cast< index_t >( nb_value_points_ ) );
        }

        // The cell row and, where there is one, the enlarged-cell row of a
        // point inside the grid.
        void add_data_rows( const DistributedValuePoint< dimension >& point,
            std::vector< DataRow< dimension > >& rows ) const
        {
            // Every cell containing the position goes to add_data_row.
            const auto cells = grid_.cells( point.position );
            auto& cell_row = rows.emplace_back();
            cell_row.rhs = point.weight * point.value;
            Core< dimension >::add_data_row( grid_, point.position,
                point.weight, cells,
                [&]( const VertexIndices& vertex, double coefficient ) {
                    cell_row.coefficients.emplace_back( vertex, coefficient );
                } );
            DataRow< dimension > enlarged;
            // The row is kept only when add_enlarged_data_row reports one; the filter accepts
            // every candidate, since this grid has no inactive cells.
            if ( Core< dimension >::add_enlarged_data_row(
                     grid_, point.position, point.weight,
                     []( const auto& ) { return true; },
                     [&]( const VertexIndices& vertex, double coefficient ) {
                         enlarged.coefficients.emplace_back(
                             vertex, coefficient );
                     } ) )
            {
                enlarged.rhs = point.weight
                    * Core< dimension >::ENLARGED_DATA_WEIGHT_RATIO
                    * point.value;
                rows.push_back( std::move( enlarged ) );
            }
        }

        [[nodiscard]] bool is_owned( const VertexIndices& vertex ) const
        {
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                // The owned box is half-open: [first, first + count) on each axis.
                if ( vertex[axis] < owned_.first[axis]
                    || vertex[axis] >= owned_.first[axis] + owned_.count[axis] )
                {
                    return false;
                }
            }
            return true;
        }

        // Index among the owned and ghost vertices, fastest along axis 0:
        // PETSc's local numbering.
        [[nodiscard]] PetscInt local_index( const VertexIndices& vertex ) const
        {
            // Axis 0 varies fastest: with ghost_first {3, 5} and ghost_count {6, 4}, vertex (4, 7)
            // gets (7 - 5) * 6 + (4 - 3) = 13.
            PetscInt index { 0 };
            for ( local_index_t axis = dimension; axis-- > 0; )
            {
                index = index * static_cast< PetscInt >( ghost_count_[axis] )
                    + static_cast< PetscInt >(
                        vertex[axis] - ghost_first_[axis] );
            }
            return index;
        }

        [[nodiscard]] index_t nb_owned_vertices() const
        {
            index_t result { 1 };
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                result *= owned_.count[axis];
            }
            return result;
        }

        // Calls `visit( owned index, vertex )` for the owned vertices in
        // PETSc's order.
        template < typename Visit >
        void for_each_owned_vertex( Visit&& visit ) const
        {
            // An odometer over the owned box: axis 0 is incremented and each overflow resets that
            // axis and carries into the next, matching the owned index order of create_matrix.
            auto vertex = owned_.first;
            const auto nb_owned = nb_owned_vertices();
            for ( index_t owned = 0; owned < nb_owned; ++owned )
            {
                visit( owned, vertex );
                for ( local_index_t axis = 0; axis < dimension; ++axis )
                {
                    if ( ++vertex[axis]
                        < owned_.first[axis] + owned_.count[axis] )
                    {
                        break;
                    }
                    vertex[axis] = owned_.first[axis];
                }
            }
        }

        // The curvature window depends only on how close the vertex is to
        // each end of each axis: computed once per such class.
        [[nodiscard]] const Window& curvature_window(
            const VertexIndices& vertex, double node_weight )
        {
            std::array< int, dimension > before;
            std::array< int, dimension > after;
            // Each axis contributes before * 3 + after, from 0 to 8, in base 9, so distinct
            // classes get distinct keys: vertex (0, 5) on 10-vertex axes has before {0, 2}, after
            // {2, 2} and key 2 * 9 + 8 = 26.
            index_t key { 0 };
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                before[axis] = static_cast< int >(
                    std::min< index_t >( vertex[axis], 2 ) );
                after[axis] = static_cast< int >( std::min< index_t >(
                    grid_.nb_vertices_in_direction( axis ) - 1 - vertex[axis],
                    2 ) );
                key = key * 9
                    + static_cast< index_t >( before[axis] * 3 + after[axis] );
            }
            // A window is built the first time its class is met and reused from windows_ after
            // that; the key holds the position class only.
            auto [entry, inserted] = windows_.try_emplace( key );
            if ( inserted )
            {
                entry->second = detail::curvature_normal_window< dimension >(
                    before, after, node_weight,
                    Core< dimension >::derivative_contributions( grid_ ) );
            }
            return entry->second;
        }

        [[nodiscard]] VertexIndices shifted( const VertexIndices& vertex,
            const std::array< int, dimension >& offset ) const
        {
            auto result = vertex;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                // Offsets range from -2 to 2; callers pass only offsets that keep the vertex
                // inside the owned and ghost box.
                result[axis] = static_cast< index_t >(
                    static_cast< int >( vertex[axis] ) + offset[axis] );
            }
            return result;
        }

        static void add_matrix_row( Mat matrix, PetscInt row,
            const std::vector< PetscInt >& columns,
            const std::vector< PetscScalar >& values )
        {
            // Rows and columns are in local ghosted numbering, translated through the mapping set
            // in create_matrix; ADD_VALUES lets curvature and data contributions to one entry
            // accumulate.
            petsc_check( MatSetValuesLocal( matrix, 1, &row,
                             static_cast< PetscInt >( columns.size() ),
                             columns.data(), values.data(), ADD_VALUES ),
                "assemble" );
        }

        // Exact preallocation, then the curvature rows' windows, then the
        // data rows' products: every row written is owned, so assembly
        // sends nothing.
        void create_matrix( double node_weight,
            const std::vector< DataRow< dimension > >& data_rows, Mat* matrix )
        {
            const auto nb_owned = nb_owned_vertices();
            // Owned index of an owned vertex.
            const auto owned_index = [&]( const VertexIndices& vertex )
            {
                index_t index { 0 };
                for ( local_index_t axis = dimension; axis-- > 0; )
                {
                    index = index * owned_.count[axis]
                        + ( vertex[axis] - owned_.first[axis] );
                }
                return index;
            };
            // For each owned vertex, the window entries its data rows couple it to; Window::index
            // assumes offsets between vertices of one data row stay within -2 to 2.
            absl::flat_hash_map< index_t, std::bitset< Window::SIZE > >
                data_couplings;
            for ( const auto& row : data_rows )
            {
                for ( const auto& [vertex, coefficient] : row.coefficients )
                {
                    // Only rows of owned vertices are written, so only they need counts.
                    if ( !is_owned( vertex ) )
                    {
                        continue;
                    }
                    auto& couplings = data_couplings[owned_index( vertex )];
                    for ( const auto& [other, other_coefficient] :
                        row.coefficients )
                    {
                        std::array< int, dimension > offset;
                        for ( local_index_t axis = 0; axis < dimension; ++axis )
                        {
                            offset[axis] = static_cast< int >( other[axis] )
                                - static_cast< int >( vertex[axis] );
                        }
                        couplings.set( Window::index( offset ) );
                    }
                }
            }
            std::vector< PetscInt > nb_diagonal( nb_owned );
            std::vector< PetscInt > nb_off_diagonal( nb_owned );
            for_each_owned_vertex(
                [&]( index_t owned, const VertexIndices& vertex )
                {
                    const auto& window
                        = curvature_window( vertex, node_weight );
                    const auto data = data_couplings.find( owned );
                    for ( index_t entry = 0; entry < Window::SIZE; ++entry )
                    {
                        // An entry used by both the curvature window and a data row is counted
                        // once, as preallocation counts distinct columns.
                        if ( !window.used[entry]
                            && ( data == data_couplings.end()
                                || !data->second.test( entry ) ) )
                        {
                            continue;
                        }
                        // Columns of owned vertices go in the diagonal block, those of ghost
                        // vertices in the off-diagonal block.
                        auto& count = is_owned( shifted(
                                          vertex, Window::offset( entry ) ) )
                            ? nb_diagonal[owned]
                            : nb_off_diagonal[owned];
                        ++count;
                    }
                } );

            petsc_check( MatCreate( communicator_, matrix ), "assemble" );
            // Local sizes are the owned vertex count, in the same order as the DMDA's global
            // vectors, so the matrix matches the vectors created from dm_.
            petsc_check( MatSetSizes( *matrix, nb_owned, nb_owned,
                             PETSC_DETERMINE, PETSC_DETERMINE ),
                "assemble" );
            petsc_check( MatSetType( *matrix, MATAIJ ), "assemble" );
            petsc_check(
                MatXAIJSetPreallocation( *matrix, 1, nb_diagonal.data(),
                    nb_off_diagonal.data(), nullptr, nullptr ),
                "assemble" );
            // The DM's mapping turns local ghosted indices into global ones for MatSetValuesLocal.
            ISLocalToGlobalMapping mapping { nullptr };
            petsc_check(
                DMGetLocalToGlobalMapping( dm_, &mapping ), "assemble" );
            petsc_check(
                MatSetLocalToGlobalMapping( *matrix, mapping, mapping ),
                "assemble" );
            // Every row written is owned: the curvature loop visits owned vertices only and the
            // data loop skips the others.
            petsc_check(
                MatSetOption( *matrix, MAT_NO_OFF_PROC_ENTRIES, PETSC_TRUE ),
                "assemble" );
            // Symmetric because every block added is a row's coefficients times themselves.
            petsc_check( MatSetOption( *matrix, MAT_SYMMETRIC, PETSC_TRUE ),
                "assemble" );
            // Only needed for preallocation.
            nb_diagonal = {};
            nb_off_diagonal = {};

            std::vector< PetscInt > columns;
            std::vector< PetscScalar > values;
            for_each_owned_vertex(
                [&]( index_t, const VertexIndices& vertex )
                {
                    const auto& window
                        = curvature_window( vertex, node_weight );
                    columns.clear();
                    values.clear();
                    for ( index_t entry = 0; entry < Window::SIZE; ++entry )
                    {
                        if ( window.used[entry] )
                        {
                            // Columns are the window's used neighbours, in local numbering.
                            columns.push_back( local_index(
                                shifted( vertex, Window::offset( entry ) ) ) );
                            values.push_back( window.values[entry] );
                        }
                    }
                    add_matrix_row(
                        *matrix, local_index( vertex ), columns, values );
                } );
            for ( const auto& data_row : data_rows )
            {
                columns.clear();
                for ( const auto& [vertex, coefficient] :
                    data_row.coefficients )
                {
                    // Columns include ghost vertices of the row; these must lie within the ghost
                    // layers.
                    columns.push_back( local_index( vertex ) );
                }
                for ( const auto& [vertex, coefficient] :
                    data_row.coefficients )
                {
                    if ( !is_owned( vertex ) )
                    {
                        continue;
                    }
                    // The owned vertex's row receives its coefficient times each coefficient of
                    // the data row: that row's share of the normal equations.
                    values.clear();
                    for ( const auto& [other, other_coefficient] :
                        data_row.coefficients )
                    {
                        values.push_back( coefficient * other_coefficient );
                    }
                    add_matrix_row(
                        *matrix, local_index( vertex ), columns, values );
                }
            }
            petsc_check(
                MatAssemblyBegin( *matrix, MAT_FINAL_ASSEMBLY ), "assemble" );
            petsc_check(
                MatAssemblyEnd( *matrix, MAT_FINAL_ASSEMBLY ), "assemble" );
        }

        void add_data_rhs( const std::vector< DataRow< dimension > >& data_rows,
            Vec rhs ) const
        {
            // Each process adds coefficient times right-hand side for its owned vertices only, so
            // no entry is added twice across processes.
            for ( const auto& data_row : data_rows )
            {
                for ( const auto& [vertex, coefficient] :
                    data_row.coefficients )
                {
                    if ( is_owned( vertex ) )
                    {
                        const auto index = local_index( vertex );
                        const PetscScalar value = coefficient * data_row.rhs;
                        petsc_check( VecSetValuesLocal(
                                         rhs, 1, &index, &value, ADD_VALUES ),
                            "assemble" );
                    }
                }
            }
            // Assembly must finish before the vector reaches the solver.
            petsc_check( VecAssemblyBegin( rhs ), "assemble" );
            petsc_check( VecAssemblyEnd( rhs ), "assemble" );
        }

        [[nodiscard]] PetscInt multigrid_levels() const
        {
            std::array< index_t, dimension > cells;
            std::array< index_t, dimension > nb_slabs;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                cells[axis] = grid_.nb_cells_in_direction( axis );
                // The number of slabs along the axis is one less than the number of slab starts.
                nb_slabs[axis]
                    = static_cast< index_t >( slabs_.starts[axis].size() ) - 1;
            }
            return detail::multigrid_levels( cells, nb_slabs );
        }

        // The owned values and their ghost layers, for value() and
        // interpolate().
        void keep_values( Vec solution )
        {
            PetscHandle< Vec, VecDestroy > ghosted;
            // The local vector covers owned and ghost vertices in the order local_index uses.
            petsc_check( DMCreateLocalVector( dm_, &ghosted ), "solve" );
            petsc_check(
                DMGlobalToLocalBegin( dm_, solution, INSERT_VALUES, ghosted ),
                "solve" );
            petsc_check(
                DMGlobalToLocalEnd( dm_, solution, INSERT_VALUES, ghosted ),
                "solve" );
            PetscInt size { 0 };
            const PetscScalar* array { nullptr };
            VecGetLocalSize( ghosted, &size );
            VecGetArrayRead( ghosted, &array );
            // Copied so the PETSc array can be handed back right away.
            values_.assign( array, array + size );
            VecRestoreArrayRead( ghosted, &array );
        }

        MPI_Comm communicator_;
        LightRegularGrid< dimension > grid_;
        DM dm_ { nullptr };
        VertexBox< dimension > owned_;
        std::array< index_t, dimension > ghost_first_ {};
        std::array< index_t, dimension > ghost_count_ {};
        detail::ProcessSlabs< dimension > slabs_;
        std::uint64_t nb_value_points_ { 0 };
        std::vector< DistributedValuePoint< dimension > > touching_points_;
        std::vector< DistributedValuePoint< dimension > > owned_points_;
        // Curvature windows by position class, filled by curvature_window.
        absl::flat_hash_map< index_t, Window > windows_;
        // Owned and ghost values in local_index order, empty until compute_scalar_function has
        // run.
        std::vector< double > values_;
    };

    // Builds the DMDA layout, so every process of the communicator must construct the object
    // together.
    template < index_t dimension >
    DistributedCurvatureMinimization<
        dimension >::DistributedCurvatureMinimization( MPI_Comm communicator,
        const Point< dimension >& origin,
        const std::array< index_t, dimension >& cells_number,
        const std::array< double, dimension >& cells_length )
        : impl_ { std::make_unique< Impl >(
            communicator, origin, cells_number, cells_length ) }
    {
    }

    template < index_t dimension >
    DistributedCurvatureMinimization<
        dimension >::~DistributedCurvatureMinimization()
        = default;

    template < index_t dimension >
    void DistributedCurvatureMinimization< dimension >::set_value_points(
        std::span< const DistributedValuePoint< dimension > > points )
    {
        impl_->set_value_points( points );
    }

    template < index_t dimension >
    DistributedSolveReport
    DistributedCurvatureMinimization< dimension >::compute_scalar_function()
    {
        return impl_->compute_scalar_function();
    }

    template < index_t dimension >
    const LightRegularGrid< dimension >&
    DistributedCurvatureMinimization< dimension >::grid() const
    {
        return impl_->grid();
    }

    template < index_t dimension >
    const VertexBox< dimension >&
    DistributedCurvatureMinimization< dimension >::owned_vertices() const
    {
        return impl_->owned_vertices();
    }

    template < index_t dimension >
    double DistributedCurvatureMinimization< dimension >::value(
        const VertexIndices& vertex ) const
    {
        return impl_->value( vertex );
    }

    template < index_t dimension >
    std::span< const DistributedValuePoint< dimension > >
    DistributedCurvatureMinimization< dimension >::owned_value_points() const
    {
        return impl_->owned_value_points();
    }

    template < index_t dimension >
    double DistributedCurvatureMinimization< dimension >::interpolate(
        const Point< dimension >& position ) const
    {
        return impl_->interpolate( position );
    }

    // The member definitions live here, so only these two dimensions are available to users.
    template class DistributedCurvatureMinimization< 2 >;
    template class DistributedCurvatureMinimization< 3 >;
} // namespace quarn
