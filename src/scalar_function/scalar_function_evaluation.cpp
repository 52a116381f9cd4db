/*
 * Interpolates a solved grid function at arbitrary points, giving a value and a gradient for each.
 * evaluate_in_cell combines a cell's corner values with the grid's shape functions.
 * evaluate_points handles the points in parallel, trying the cells that contain each point, and
 * stops at the first active one whose corner values can be gathered. The two evaluate overloads
 * differ only in how they find corner values. A computation grid reads each corner's value node. A
 * cut grid tries the cell duplicates containing the point and needs a node at every corner.
 */
#include <quarn/numerics/scalar_function/scalar_function_evaluation.hpp>

#include <limits>

#include <corvane/basic/parallel_for.hpp>
#include <quarn/numerics/core/grid_shape_functions.hpp>
#include <quarn/numerics/scalar_function/cut_grid.hpp>

namespace
{
    // Marks points with no value; callers must test it with std::isnan, since NaN compares unequal
    // to everything, itself included.
    constexpr double NO_VALUE = std::numeric_limits< double >::quiet_NaN();

    // One value per cell corner, 2^dimension of them: 4 in 2D, 8 in 3D.
    template < quarn::index_t dimension >
    using CornerValues = std::array< double, std::size_t { 1 } << dimension >;

    // Evaluates every point in the first active cell containing it for
    // which `corners( cell, point, values )` finds the corner values; the
    // function has no value where none does.
    template < quarn::index_t dimension, typename FindCorners >
    quarn::FunctionSamples< dimension > evaluate_points(
        const quarn::ComputationGrid< dimension >& grid,
        std::span< const quarn::Point< dimension > > points,
        const FindCorners& corners )
    {
        const auto nb_points = static_cast< quarn::index_t >( points.size() );
        quarn::FunctionSamples< dimension > result;
        // Prefilled, so a point that no usable cell contains reports NaN rather than zero.
        result.values.assign( nb_points, NO_VALUE );
        quarn::Vector< dimension > no_gradient;
        for ( quarn::local_index_t axis = 0; axis < dimension; ++axis )
        {
            no_gradient.set_value( axis, NO_VALUE );
        }
        result.gradients.assign( nb_points, no_gradient );
        // Both vectors are sized before the loop, and each index writes only its own slots, so the
        // parallel writes never touch the same element.
        quarn::parallel_for( nb_points,
            [&]( quarn::index_t index )
            {
                const auto& point = points[index];
                // Reused across candidate cells; a failed corners call may leave it partly filled,
                // but it is read only after a call that returned true.
                CornerValues< dimension > values;
                for ( const auto& cell : grid.cells( point ) )
                {
                    if ( !grid.is_cell_active( cell )
                        || !corners( cell, point, values ) )
                    {
                        continue;
                    }
                    const auto sample = quarn::evaluate_in_cell< dimension >(
                        grid, cell, point, values );
                    result.values[index] = sample.value;
                    result.gradients[index] = sample.gradient;
                    // When grid.cells yields several cells, as for a point on a shared face, the
                    // first usable one decides the result.
                    return;
                }
            } );
        return result;
    }
} // namespace

namespace quarn
{
    template < index_t dimension >
    CellSample< dimension > evaluate_in_cell( const Grid< dimension >& grid,
        const typename Grid< dimension >::CellIndices& cell,
        const Point< dimension >& point,
        const std::array< double, std::size_t { 1 } << dimension >&
            corner_values )
    {
        // Grid coordinates of the point; the shape functions read them together with the cell
        // indices.
        const auto local = grid.grid_coordinate_system().coordinates( point );
        CellSample< dimension > sample;
        // Accumulated in grid units and converted to length units after the loop.
        std::array< double, dimension > gradient {};
        for ( local_index_t corner = 0; corner < corner_values.size();
              ++corner )
        {
            const auto value = corner_values[corner];
            sample.value += internal::shape_function_value< dimension >(
                                cell, corner, local )
                * value;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                gradient[axis]
                    += internal::gradient_shape_function_value< dimension >(
                           cell, corner, local, axis )
                    * value;
            }
        }
        // Shape-function gradients are per grid unit, that is per cell.
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            // Example: corner values rising by 1 across a cell of length 0.5 give 1 per grid unit,
            // so 1 / 0.5 = 2 per length unit.
            sample.gradient.set_value(
                axis, gradient[axis] / grid.cell_length_in_direction( axis ) );
        }
        return sample;
    }

    template < index_t dimension >
    FunctionSamples< dimension > evaluate(
        const ComputationGrid< dimension >& grid,
        std::span< const Point< dimension > > points )
    {
        return evaluate_points< dimension >( grid, points,
            [&]( const typename Grid< dimension >::CellIndices& cell,
                const Point< dimension >&, CornerValues< dimension >& values )
            {
                for ( local_index_t k = 0; k < values.size(); ++k )
                {
                    // Maps corner k's vertex indices to its value node; .value() throws
                    // std::bad_optional_access if an active cell has a corner without one.
                    values[k] = grid.get_node_value(
                        grid.value_node_from_grid_vertex_indices(
                                grid.cell_vertex_indices( cell, k ) )
                            .value() );
                }
                // Always true: on a computation grid the only reason to skip a cell is inactivity,
                // which evaluate_points has already tested.
                return true;
            } );
    }

    template < index_t dimension >
    FunctionSamples< dimension > evaluate( const CutGrid< dimension >& grid,
        std::span< const Point< dimension > > points )
    {
        // Reads one duplicate's corners and returns false at the first corner without a node.
        const auto fill
            = [&]( const typename Grid< dimension >::CellIndices& cell,
                  index_t duplicate, CornerValues< dimension >& values )
        {
            for ( local_index_t k = 0; k < values.size(); ++k )
            {
                const auto node = grid.value_node_from_cell_duplicate_vertex(
                    cell, k, duplicate );
                if ( !node )
                {
                    return false;
                }
                values[k] = grid.get_node_value( *node );
            }
            return true;
        };
        return evaluate_points< dimension >( grid, points,
            [&]( const typename Grid< dimension >::CellIndices& cell,
                const Point< dimension >& point,
                CornerValues< dimension >& values )
            {
                // Duplicates are tried in the order given; the first one that is active and has
                // all its corner nodes supplies the values.
                for ( const auto duplicate :
                    grid.cell_duplicates_containing_point( cell, point ) )
                {
                    if ( grid.is_cell_duplicate_active( cell, duplicate )
                        && fill( cell, duplicate, values ) )
                    {
                        return true;
                    }
                }
                return false;
            } );
    }

// The templates are defined in this .cpp, so only the dimensions instantiated here, 2 and 3, can
// be linked against.
#define QUARN_INSTANTIATE_EVALUATION( D )                                      \
    template CellSample< D > evaluate_in_cell< D >( const Grid< D >&,          \
        const typename Grid< D >::CellIndices&, const Point< D >&,             \
        const std::array< double, std::size_t { 1 } << D >& );                 \
    template FunctionSamples< D > evaluate< D >(                               \
        const ComputationGrid< D >&, std::span< const Point< D > > );          \
    template FunctionSamples< D > evaluate< D >(                               \
        const CutGrid< D >&, std::span< const Point< D > > )

    QUARN_INSTANTIATE_EVALUATION( 2 );
    QUARN_INSTANTIATE_EVALUATION( 3 );
#undef QUARN_INSTANTIATE_EVALUATION
} // namespace quarn
