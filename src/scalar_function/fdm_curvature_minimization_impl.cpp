/*
 * Assembles and solves the least-squares system that fits a scalar function on a computation grid:
 * data rows pull interpolated values toward their targets while weighted second-difference rows
 * along each derivative direction penalise curvature. compute_scalar_function sizes the system
 * with an upper bound on rows, assemble_contributions writes curvature rows (or hands the solver a
 * stencil when they are regular), then ghost, data and orientation rows in that order, trims the
 * row count, and the solved variables go into a grid attribute. Curvature rows of computation
 * nodes are built in parallel blocks; a thread-local sink reroutes add_matrix_coefficient into the
 * running task's block so threads never write to the solver together. The curvature weight
 * combines the cell size, a regularization weight from the ratio of curvature equations to data
 * points, and the smoothing factor.
 */
#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include <absl/container/inlined_vector.h>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>
#include <corvane/basic/parallel_for.hpp>
#include <corvane/basic/sorted_keys.hpp>
#include <corvane/basic/timer.hpp>
#include <quarn/numerics/core/grid_shape_functions.hpp>
#include <quarn/numerics/core/linear_solver_settings.hpp>

#include "value_node_grid_positions.hpp"

namespace
{
    using Coefficients = std::vector< quarn::LinearSolver::Coefficient >;

    // Computation nodes whose curvature rows one task assembles.
    constexpr quarn::index_t CURVATURE_BLOCK_NODES = 4096;
    // Coefficients of a curvature row: a second difference.
    constexpr std::size_t CURVATURE_ROW_SIZE = 3;

    // Where add_matrix_coefficient writes on this thread while it assembles
    // a block of curvature rows: the block, for the assembly it belongs to.
    struct CoefficientSink
    {
        // Identity of the assembly the sink serves; nullptr, the default, means no sink and
        // coefficients go straight to the solver.
        const void* assembly { nullptr };
        // Block receiving the coefficients; meaningful only while assembly is set.
        Coefficients* block { nullptr };
    };

    // Each thread starts with an empty sink, so only threads inside a SinkScope redirect
    // coefficients.
    thread_local CoefficientSink coefficient_sink;

    // Sends this thread's coefficients of the given assembly into the block
    // for its lifetime; restores the previous sink after, should the thread
    // have taken this task up while inside another one.
    class SinkScope
    {
    public:
        SinkScope( const void* assembly, Coefficients& block )
            : previous_ { coefficient_sink }
        {
            coefficient_sink = { assembly, &block };
        }
        // Copies are refused because each copy would restore the previous sink once more when
        // destroyed.
        SinkScope( const SinkScope& ) = delete;
        SinkScope& operator=( const SinkScope& ) = delete;
        ~SinkScope()
        {
            coefficient_sink = previous_;
        }

    private:
        CoefficientSink previous_;
    };

} // namespace

namespace quarn::internal
{
    // Weight of the curvature rows from the ratio of curvature equations to data points: 1 below a
    // ratio of 10, 1 / (12 log10(ratio) - 11) from 10 to 1000, and 0.04 above, so more curvature
    // equations per point weaken each curvature row.
    double regularization_weight(
        index_t nb_equations_from_computation_nodes, index_t nb_value_points )
    {
        if ( nb_value_points == 0 )
        {
            throw CorvaneException { "[regularization_weight] Should have at "
                                     "least one data point to be able to "
                                     "compute regularization weight." };
        }
        // Integer division on purpose: the table is defined on whole ratios.
        const index_t ratio
            = nb_equations_from_computation_nodes / nb_value_points;
        if ( ratio < 10 )
        {
            return 1.;
        }
        // The middle branch meets both ends: ratio 10 gives 1 / (12 - 11) = 1 and ratio 1000 gives
        // 1 / (36 - 11) = 0.04, while ratio 100 gives 1 / 13, about 0.077.
        if ( ratio <= 1000 )
        {
            return 1.
                / ( 12. * std::log10( static_cast< double >( ratio ) ) - 11. );
        }
        return 0.04;
    }

    // Node counts are read once from the grid, the base curvature weight is derived from
    // nb_derivatives_ * nb_computation_nodes_ curvature equations, and the solver gets one
    // variable per value node.
    template < index_t dimension >
    FDMCurvatureMinimizationImpl< dimension >::FDMCurvatureMinimizationImpl(
        ComputationGrid< dimension >& grid,
        const DataConstraintsManager< dimension >& constraints )
        : grid_( grid )
        , data_constraints_( constraints )
        , nb_value_nodes_ { grid.nb_value_nodes() }
        , nb_computation_nodes_ { grid.nb_computation_nodes() }
        , nb_derivatives_ { NB_DERIVATIVES }
        , node_weight_ { curvature_node_weight( grid.cell_size(),
              nb_derivatives_ * nb_computation_nodes_,
              constraints.nb_data_points() ) }
        , solver_ { nb_value_nodes_ }
        , derivative_contributions_ { derivative_contributions( grid ) }
    {
        const auto nb_curvature_equations
            = nb_derivatives_ * nb_computation_nodes_;
        // Rejects systems with fewer candidate rows than unknowns: 100 value nodes against 5
        // computation nodes with 4 derivatives and 50 data points gives 20 + 50 = 70 < 100 and
        // throws. Border, ghost and orientation rows are not counted here.
        if ( constraints.nb_data_points() + nb_curvature_equations
            < nb_value_nodes_ )
        {
            throw CorvaneException {
                "[FDMCurvatureMinimization::Initialization] There are not "
                "enough data and computation points, the scalar function "
                "computation cannot be achieved ( There are ",
                nb_curvature_equations,
                " equations from computation nodes, and ", nb_value_nodes_,
                " node on which a value is computed)."
            };
        }
    }

    template < index_t dimension >
    double FDMCurvatureMinimizationImpl< dimension >::curvature_node_weight(
        double cell_size, index_t nb_curvature_equations,
        index_t nb_value_points )
    {
        // sqrt( cell size ) makes the sum of squared curvature rows
        // approximate the integral of the squared curvature.
        return std::sqrt( cell_size )
            * regularization_weight( nb_curvature_equations, nb_value_points );
    }

    // Scales each direction's second difference by 1 / |step|^2 measured in physical lengths: on
    // cells of lengths 2 and 1, the diagonal step (1, 1) gives 1 / (4 + 1) = 0.2 and the axis step
    // (1, 0) gives 1 / 4.
    template < index_t dimension >
    auto FDMCurvatureMinimizationImpl< dimension >::derivative_contributions(
        const Grid< dimension >& grid ) -> std::array< double, NB_DERIVATIVES >
    {
        std::array< double, NB_DERIVATIVES > contributions;
        for ( local_index_t direction = 0; direction < NB_DERIVATIVES;
              ++direction )
        {
            const auto& step = derivative_direction< dimension >( direction );
            double squared_length { 0. };
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                const auto length = grid.cell_length_in_direction( axis );
                squared_length += step[axis] * step[axis] * length * length;
            }
            contributions[direction] = 1. / squared_length;
        }
        return contributions;
    }

    template < index_t dimension >
    FDMCurvatureMinimizationImpl< dimension >::~FDMCurvatureMinimizationImpl()
        = default;

    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::compute_scalar_function(
        std::string_view attribute_name )
    {
        // Regular curvature rows go to the solver as a stencil, without rows
        // of their own.
        const auto nb_curvature_rows = curvature_rows_are_regular()
            ? 0
            : grid_.nb_border_derivatives()
                + nb_derivatives_ * nb_computation_nodes_;
        // An upper bound: each data point may give both an interpolation row and an enlarged row,
        // hence 2 per point; assemble_contributions trims the system to the rows it actually
        // wrote.
        const auto nb_rows = nb_curvature_rows + nb_ghost_node_equations()
            + 2 * data_constraints_.nb_data_points() + nb_orientation_rows();
        const Timer timer;
        Logger::trace( "[FDMCurvatureMinimization] Assembling at most ",
            nb_rows, " equations on ", nb_value_nodes_, " nodes" );
        // The system must exist before assembly, which writes coefficients into it by row index.
        solver_.create_system( nb_rows );
        assemble_contributions();
        internal::set_linear_solver_grid_positions(
            solver_, dimension, value_node_grid_positions( grid_ ) );
        Logger::trace( "[FDMCurvatureMinimization] Solving" );
        if ( !solver_.solve() )
        {
            // Writing the last iterate would hand the caller a wrong
            // function that looks like a result.
            const auto& report = internal::linear_solver_report( solver_ );
            throw CorvaneException {
                "[FDMCurvatureMinimization::compute_scalar_function] The "
                "linear solve failed (",
                report.method == internal::LinearSolverMethod::cholesky
                    ? "Cholesky"
                    : "conjugate gradients",
                ", ", report.iterations, " iterations, relative residual ",
                report.relative_residual, "): \"", attribute_name,
                "\" is left unchanged"
            };
        }
        Logger::trace( "[FDMCurvatureMinimization] Writing the values into \"",
            attribute_name, "\"" );
        // Reached only after a successful solve, so a failure never touches the attribute.
        transfer_results( attribute_name );
        Logger::trace(
            "[FDMCurvatureMinimization] Completed in ", timer.duration() );
    }

    // Writes one curvature row per computation node and derivative, numbered node *
    // nb_derivatives_ + direction, and returns their count as the first free row. With 10000
    // nodes, (10000 + 4095) / 4096 = 3 blocks of 4096, 4096 and 1808 nodes.
    template < index_t dimension >
    index_t
    FDMCurvatureMinimizationImpl< dimension >::add_computation_node_rows()
    {
        const auto nb_blocks
            = ( nb_computation_nodes_ + CURVATURE_BLOCK_NODES - 1 )
            / CURVATURE_BLOCK_NODES;
        std::vector< Coefficients > blocks( nb_blocks );
        // Rows are numbered by node and direction, so that each block knows
        // its rows before the blocks before it are done.
        parallel_for( nb_blocks,
            [&]( index_t block )
            {
                const auto first = block * CURVATURE_BLOCK_NODES;
                const auto last = std::min(
                    nb_computation_nodes_, first + CURVATURE_BLOCK_NODES );
                // Reserved for three coefficients per row, the second difference each row holds.
                blocks[block].reserve( std::size_t { last - first }
                    * nb_derivatives_ * CURVATURE_ROW_SIZE );
                // While the scope lives, coefficients written through add_matrix_coefficient by
                // this assembly on this thread go into the block instead of the shared solver.
                const SinkScope scope { this, blocks[block] };
                for ( auto node = first; node < last; ++node )
                {
                    const auto& vertex
                        = grid_.grid_vertex_indices_from_computation_node(
                            node );
                    for ( local_index_t direction = 0;
                          direction < nb_derivatives_; ++direction )
                    {
                        add_surrounding_nodes_contribution(
                            node * nb_derivatives_ + direction, vertex,
                            direction );
                    }
                }
            } );
        // All blocks are handed over in one call once parallel_for has returned.
        internal::add_linear_solver_coefficient_blocks(
            solver_, std::move( blocks ) );
        return nb_computation_nodes_ * nb_derivatives_;
    }

    // Instead of written rows, gives the solver one set of direction offsets and weights shared by
    // all nodes, plus a per-value-node bit mask of the directions whose row is centred on that
    // node.
    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::set_curvature_stencil()
    {
        internal::GridStencilRows rows;
        for ( local_index_t direction = 0; direction < nb_derivatives_;
              ++direction )
        {
            const auto& step = derivative_direction< dimension >( direction );
            // Three entries whatever the dimension; in 2D the third offset stays 0.
            std::array< int, 3 > offset {};
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                offset[axis] = step[axis];
            }
            rows.directions.push_back( offset );
            rows.weights.push_back(
                node_weight() * derivative_contribution( direction ) );
        }
        rows.masks.assign( nb_value_nodes_, 0 );
        // One bit per derivative direction: 4 directions give 0b1111 = 15, and 13 give 8191, which
        // still fits 16 bits.
        const auto all_directions
            = static_cast< std::uint16_t >( ( 1u << nb_derivatives_ ) - 1 );
        // Every node of a row must be a value node, as for the written rows
        // (std::bad_optional_access otherwise). When every grid vertex is
        // one, rows never leave them: computation nodes are interior and
        // border rows are listed only between value nodes.
        const auto every_vertex_valued
            = grid_.ComputationGrid< dimension >::nb_value_nodes()
            == grid_.nb_grid_vertices();
        const auto check_row = [&]( const VertexIndices& vertex,
                                   local_index_t direction )
        {
            if ( every_vertex_valued )
            {
                return;
            }
            const auto& step = derivative_direction< dimension >( direction );
            for ( const int side : { -1, 1 } )
            {
                auto neighbour = vertex;
                for ( local_index_t axis = 0; axis < dimension; ++axis )
                {
                    neighbour[axis] += static_cast< index_t >( side * step[axis] );
                }
                // value() is called only for its throw; the node itself is not needed.
                static_cast< void >(
                    grid_.value_node_from_grid_vertex_indices( neighbour )
                        .value() );
            }
        };
        parallel_for( nb_computation_nodes_,
            [&]( index_t node )
            {
                const auto& vertex
                    = grid_.grid_vertex_indices_from_computation_node( node );
                for ( local_index_t direction = 0; direction < nb_derivatives_;
                      ++direction )
                {
                    check_row( vertex, direction );
                }
                // Computation nodes get every direction; border nodes below add only their listed
                // ones with OR, keeping bits already set.
                rows.masks[grid_.value_node_from_grid_vertex_indices( vertex )
                               .value()]
                    = all_directions;
            } );
        for ( const auto& [value_node, directions] :
            grid_.border_value_nodes_derivatives() )
        {
            for ( const auto direction : directions )
            {
                check_row( grid_.grid_vertex_indices_from_value_node( value_node ),
                    static_cast< local_index_t >( direction ) );
                rows.masks[value_node] |= static_cast< std::uint16_t >(
                    1u << direction );
            }
        }
        internal::set_linear_solver_grid_stencil( solver_, std::move( rows ) );
    }

    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::assemble_contributions()
    {
        index_t row { 0 };
        // Regular rows take no row numbers, so the rows after them start at 0.
        if ( curvature_rows_are_regular() )
        {
            set_curvature_stencil();
        }
        else
        {
            row = add_computation_node_rows();
            const auto& border = grid_.border_value_nodes_derivatives();
            // Sorted keys fix the order of border rows whatever the map's iteration order, so row
            // numbers are the same from run to run.
            for ( const auto value_node : sorted_keys( border ) )
            {
                const auto& directions = border.at( value_node );
                const auto& vertex
                    = grid_.grid_vertex_indices_from_value_node( value_node );
                for ( const auto direction : directions )
                {
                    add_surrounding_nodes_contribution( row++, vertex,
                        static_cast< local_index_t >( direction ) );
                }
            }
        }
        // Ghost rows follow the curvature rows and return the next free row.
        row = add_ghost_nodes_contribution( row );

        const auto nb_points = data_constraints_.nb_data_points();
        // Reused across points, cleared for each, to avoid reallocating; at most 2^D cells share a
        // point.
        absl::InlinedVector< CellIndices, NB_CELL_VERTICES > active_cells;
        for ( index_t point = 0; point < nb_points; ++point )
        {
            const auto& position
                = data_constraints_.data_point_position( point );
            // A point on a face or vertex lies in several cells; all the active ones share its
            // interpolation row.
            const auto cells = grid_.cells( position );
            if ( cells.empty() )
            {
                Logger::warn( "[FDMCurvatureMinimization::Constraints] "
                              "Constraint data point ",
                    position.string(), " is outside of the grid." );
                continue;
            }
            active_cells.clear();
            for ( const auto& cell : cells )
            {
                if ( grid_.is_cell_active( cell ) )
                {
                    active_cells.push_back( cell );
                }
            }
            if ( active_cells.empty() )
            {
                Logger::trace( "[FDMCurvatureMinimization::Constraints] "
                               "Constraint data point ",
                    position.string(),
                    " is not in an active cell of the grid." );
                continue;
            }
            const auto weighted_value
                = data_constraints_.data_point_weight( point )
                * data_constraints_.data_point_value( point );
            // The right-hand side is added and the row counter advanced only for a row that was
            // written; the enlarged row's target is scaled by the same ratio as its coefficients.
            if ( add_data_matrix_contribution( point, active_cells, row ) )
            {
                solver_.add_rhs( row++, weighted_value );
            }
            if ( add_enlarged_data_matrix_contribution( point, row ) )
            {
                solver_.add_rhs(
                    row++, weighted_value * ENLARGED_DATA_WEIGHT_RATIO );
            }
        }
        if ( orientation_data_used_ )
        {
            row = add_orientation_rows( row );
        }
        // Shrinks the system from the upper bound set in compute_scalar_function to the rows
        // actually written.
        solver_.resize_nb_rows( row );
    }

    // Always writes its row and returns true; the bool matches the enlarged variant, whose row may
    // be refused. value() throws if a corner of an active cell has no value node.
    template < index_t dimension >
    bool
    FDMCurvatureMinimizationImpl< dimension >::add_data_matrix_contribution(
        index_t data_point, std::span< const CellIndices > cells, index_t row )
    {
        add_data_row( grid_,
            data_constraints_.data_point_position( data_point ),
            data_constraints_.data_point_weight( data_point ), cells,
            [&]( const VertexIndices& vertex, double coefficient )
            {
                const auto value_node
                    = grid_.value_node_from_grid_vertex_indices( vertex );
                solver_.add_coefficient( row, value_node.value(), coefficient );
            } );
        return true;
    }

    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::add_data_row(
        const Grid< dimension >& grid, const Point< dimension >& position,
        double weight, std::span< const CellIndices > cells,
        AddCoefficient add )
    {
        const auto local_point
            = grid.grid_coordinate_system().coordinates( position );
        // The point's weight is split evenly over the cells, which must not be empty: on the face
        // between two cells each gets half, on a 2D vertex shared by four cells each gets a
        // quarter.
        const auto cell_weight = weight / static_cast< double >( cells.size() );
        for ( const auto& cell : cells )
        {
            for ( local_index_t vertex = 0; vertex < NB_CELL_VERTICES;
                  ++vertex )
            {
                add( grid.cell_vertex_indices( cell, vertex ),
                    shape_function_value< dimension >(
                        cell, vertex, local_point )
                        * cell_weight );
            }
        }
    }

    // Cells are judged by the computation grid's activity, and each corner is mapped to its value
    // node, with value() throwing when a corner has none.
    template < index_t dimension >
    bool FDMCurvatureMinimizationImpl<
        dimension >::add_enlarged_data_matrix_contribution( index_t data_point,
        index_t row )
    {
        return add_enlarged_data_row(
            grid_, data_constraints_.data_point_position( data_point ),
            data_constraints_.data_point_weight( data_point ),
            [&]( const CellIndices& cell )
            { return grid_.is_cell_active( cell ); },
            [&]( const VertexIndices& vertex, double coefficient )
            {
                const auto value_node
                    = grid_.value_node_from_grid_vertex_indices( vertex );
                solver_.add_coefficient( row, value_node.value(), coefficient );
            } );
    }

    template < index_t dimension >
    bool FDMCurvatureMinimizationImpl< dimension >::add_enlarged_data_row(
        const Grid< dimension >& grid, const Point< dimension >& position,
        double weight,
        absl::FunctionRef< bool( const CellIndices& ) > is_cell_active,
        AddCoefficient add )
    {
        const auto local_point
            = grid.grid_coordinate_system().coordinates( position );
        const auto center = grid.closest_vertex( position );
        const auto cells_around = grid.cells_around( center );
        // When fewer than 2^D cells surround the closest vertex, the enlarged row is refused and
        // nothing is written.
        if ( cells_around.size() != NB_CELL_VERTICES )
        {
            return false;
        }
        for ( const auto& cell : cells_around )
        {
            // One inactive cell refuses the whole row before any coefficient is written.
            if ( !is_cell_active( cell ) )
            {
                return false;
            }
        }
        // Vertex k of the enlarged cell sits at center - 1 along axis a when
        // bit a of k is 0, center + 1 when it is 1, like a cell's corners.
        std::array< VertexIndices, NB_CELL_VERTICES > corners;
        for ( local_index_t k = 0; k < NB_CELL_VERTICES; ++k )
        {
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                // In 2D, k = 2 has bit 0 clear and bit 1 set, so it sits at (center0 - 1, center1
                // + 1).
                corners[k][axis] = ( k & ( 1u << axis ) ) != 0
                    ? center[axis] + 1
                    : center[axis] - 1;
            }
        }
        const auto enlarged_point
            = enlarged_cell_local_coords( local_point, center );
        // The caller scales the right-hand side by the same ratio, so the enlarged row asks for
        // the same value as the plain one, only with a different weight.
        const auto enlarged_weight = weight * ENLARGED_DATA_WEIGHT_RATIO;
        for ( local_index_t k = 0; k < NB_CELL_VERTICES; ++k )
        {
            add( corners[k],
                enlarged_shape_function_value( k, enlarged_point )
                    * enlarged_weight );
        }
        return true;
    }

    // Maps grid coordinates into the two-cell-wide box around the vertex, from vertex - 1 at 0 to
    // vertex + 1 at 1: at 3.4 around vertex 3, (0.4 + 1) / 2 = 0.7. Clamping keeps points beyond
    // the box on its boundary, so the weights stay between 0 and 1.
    template < index_t dimension >
    Point< dimension >
    FDMCurvatureMinimizationImpl< dimension >::enlarged_cell_local_coords(
        const Point< dimension >& point_in_grid_coordinates,
        const VertexIndices& vertex )
    {
        Point< dimension > local;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            const auto u = ( point_in_grid_coordinates.value( axis )
                               - static_cast< double >( vertex[axis] ) + 1. )
                * 0.5;
            local.set_value( axis, std::clamp( u, 0., 1. ) );
        }
        return local;
    }

    // Multilinear weight of one corner: per axis, 1 - u on the origin side and u on the other; in
    // 2D at (0.7, 0.5) the corner on the origin side of both axes gets 0.3 * 0.5 = 0.15.
    template < index_t dimension >
    double
    FDMCurvatureMinimizationImpl< dimension >::enlarged_shape_function_value(
        local_index_t local_vertex, const Point< dimension >& local_point )
    {
        double value { 1. };
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            const auto u = local_point.value( axis );
            value *= local_cell_node_is_on_axis_origin( local_vertex, axis )
                ? 1. - u
                : u;
        }
        return value;
    }

    // Sets every value node that is not also a computation node to the given value and locks it;
    // set_starting_values later skips such locked nodes.
    template < index_t dimension >
    void
    FDMCurvatureMinimizationImpl< dimension >::add_boundary_value_condition(
        double value )
    {
        const auto nb_value_nodes
            = grid_.ComputationGrid< dimension >::nb_value_nodes();
        for ( index_t node = 0; node < nb_value_nodes; ++node )
        {
            const auto& vertex
                = grid_.grid_vertex_indices_from_value_node( node );
            if ( !grid_.computation_node_from_grid_vertex_indices( vertex ) )
            {
                lock_node_value( node, value );
            }
        }
    }

    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::lock_node_value(
        index_t value_node, double value )
    {
        solver_.set_variable( value_node, value );
        solver_.lock_variable( value_node );
    }

    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::
        use_scalar_function_preconditioning( std::string_view attribute_name )
    {
        // The attribute must exist under that name; its values become the solver's starting
        // guesses, one per value node read at its grid vertex.
        const auto values
            = grid_.grid_vertex_attribute_manager()
                  .template find_attribute< double >( attribute_name );
        const auto nb_value_nodes
            = grid_.ComputationGrid< dimension >::nb_value_nodes();
        for ( index_t node = 0; node < nb_value_nodes; ++node )
        {
            const auto& vertex
                = grid_.grid_vertex_indices_from_value_node( node );
            solver_.set_variable(
                node, values->value( grid_.vertex_index( vertex ) ) );
        }
    }

    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::set_starting_values(
        std::span< const double > values )
    {
        // Locked nodes keep their imposed value; values must hold at least one entry per value
        // node.
        for ( index_t node = 0; node < nb_value_nodes_; ++node )
        {
            if ( !solver_.is_variable_locked( node ) )
            {
                solver_.set_variable( node, values[node] );
            }
        }
    }

    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::set_solver_settings(
        const LinearSolverSettings& settings )
    {
        set_linear_solver_settings( solver_, settings );
    }

    template < index_t dimension >
    const LinearSolverReport&
    FDMCurvatureMinimizationImpl< dimension >::solver_report() const
    {
        return linear_solver_report( solver_ );
    }

    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::transfer_results(
        std::string_view attribute_name ) const
    {
        auto& attributes = grid_.grid_vertex_attribute_manager();
        // The old attribute of that name is removed before the grid is pointed at the name and the
        // solved variables are written, one per value node.
        attributes.delete_attribute( attribute_name );
        grid_.set_node_values_attribute_name( attribute_name );
        for ( index_t node = 0; node < nb_value_nodes_; ++node )
        {
            grid_.set_node_value( node, solver_.variable( node ) );
        }
    }

    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::add_matrix_coefficient(
        index_t row, index_t column, double value )
    {
        // Comparing the assembly pointer keeps another object's scope on the same thread from
        // capturing this object's coefficients; outside any matching scope they go straight to the
        // solver.
        if ( coefficient_sink.assembly == this )
        {
            coefficient_sink.block->push_back( { row, column, value } );
            return;
        }
        solver_.add_coefficient( row, column, value );
    }

    template < index_t dimension >
    ComputationGrid< dimension >&
    FDMCurvatureMinimizationImpl< dimension >::grid() const
    {
        return grid_;
    }

    template < index_t dimension >
    const DataConstraintsManager< dimension >&
    FDMCurvatureMinimizationImpl< dimension >::data_constraints() const
    {
        return data_constraints_;
    }

    template < index_t dimension >
    double FDMCurvatureMinimizationImpl< dimension >::node_weight() const
    {
        // Unit-free weighting swaps the base weight for one derived from the data weights; either
        // is then multiplied by the smoothing factor.
        const auto weight
            = curvature_weighting_ == CurvatureWeighting::unit_free
            ? unit_free_node_weight_
            : node_weight_;
        return weight * smoothing_factor_;
    }

    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::set_curvature_weighting(
        CurvatureWeighting weighting )
    {
        curvature_weighting_ = weighting;
        // Recomputed from the sum of squared data weights on every call, whichever weighting is
        // chosen, so data weights changed later are seen only after another call.
        double sum_squared_weights { 0. };
        for ( index_t point = 0; point < data_constraints_.nb_data_points();
              ++point )
        {
            const auto weight = data_constraints_.data_point_weight( point );
            sum_squared_weights += weight * weight;
        }
        unit_free_node_weight_ = unit_free_curvature_weight< dimension >(
            grid_, sum_squared_weights );
    }

    template < index_t dimension >
    CurvatureWeighting
    FDMCurvatureMinimizationImpl< dimension >::curvature_weighting() const
    {
        return curvature_weighting_;
    }

    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::set_smoothing_factor(
        double factor )
    {
        // Rejects NaN, infinities, zero and negative factors; on a throw the stored factor is left
        // as it was.
        if ( !std::isfinite( factor ) || factor <= 0. )
        {
            throw CorvaneException {
                "[FDMCurvatureMinimization::set_smoothing_factor] The "
                "smoothing factor must be positive and finite, got ",
                factor
            };
        }
        smoothing_factor_ = factor;
    }

    template < index_t dimension >
    double FDMCurvatureMinimizationImpl< dimension >::smoothing_factor() const
    {
        return smoothing_factor_;
    }

    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::set_orientation_data_used(
        bool used )
    {
        orientation_data_used_ = used;
    }

    template < index_t dimension >
    void FDMCurvatureMinimizationImpl< dimension >::set_gradient_magnitude_used(
        bool used )
    {
        gradient_magnitude_used_ = used;
    }

    template < index_t dimension >
    bool
    FDMCurvatureMinimizationImpl< dimension >::gradient_magnitude_used() const
    {
        return gradient_magnitude_used_;
    }

    template < index_t dimension >
    bool
    FDMCurvatureMinimizationImpl< dimension >::orientation_data_used() const
    {
        return orientation_data_used_;
    }

    template < index_t dimension >
    double FDMCurvatureMinimizationImpl< dimension >::derivative_contribution(
        local_index_t direction ) const
    {
        // direction must be below NB_DERIVATIVES.
        return derivative_contributions_[direction];
    }

    template < index_t dimension >
    index_t
    FDMCurvatureMinimizationImpl< dimension >::nb_computation_nodes() const
    {
        return nb_computation_nodes_;
    }

    template < index_t dimension >
    local_index_t
    FDMCurvatureMinimizationImpl< dimension >::nb_derivatives() const
    {
        return nb_derivatives_;
    }

    // Explicit instantiations for 2D and 3D grids.
    template class FDMCurvatureMinimizationImpl< 2 >;
    template class FDMCurvatureMinimizationImpl< 3 >;
} // namespace quarn::internal
