#include <quarn/numerics/scalar_function/scalar_function_evaluation.hpp>

#include <limits>
#include <optional>

#include <corvane/basic/parallel_for.hpp>
#include <quarn/numerics/core/grid_shape_functions.hpp>
#include <quarn/numerics/scalar_function/cut_grid.hpp>

namespace
{
    constexpr double NO_VALUE = std::numeric_limits< double >::quiet_NaN();

    template < quarn::index_t dimension >
    using CornerValues = std::array< double, std::size_t { 1 } << dimension >;

    // Evaluates every point with `corners( point, values )`, which fills the
    // corner values of the cell holding the point and returns that cell, or
    // nothing where the function has no value.
    template < quarn::index_t dimension, typename FindCorners >
    quarn::FunctionSamples< dimension > evaluate_points(
        const quarn::Grid< dimension >& grid,
        std::span< const quarn::Point< dimension > > points,
        const FindCorners& corners )
    {
        const auto nb_points = static_cast< quarn::index_t >( points.size() );
        quarn::FunctionSamples< dimension > result;
        result.values.assign( nb_points, NO_VALUE );
        quarn::Vector< dimension > no_gradient;
        for ( quarn::local_index_t axis = 0; axis < dimension; ++axis )
        {
            no_gradient.set_value( axis, NO_VALUE );
        }
        result.gradients.assign( nb_points, no_gradient );
        quarn::parallel_for( nb_points,
            [&]( quarn::index_t index )
            {
                CornerValues< dimension > values;
                const auto cell = corners( points[index], values );
                if ( !cell )
                {
                    return;
                }
                const auto sample = quarn::evaluate_in_cell< dimension >(
                    grid, *cell, points[index], values );
                result.values[index] = sample.value;
                result.gradients[index] = sample.gradient;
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
        const auto local = grid.grid_coordinate_system().coordinates( point );
        CellSample< dimension > sample;
        std::array< double, dimension > gradient {};
        for ( local_index_t corner = 0; corner < corner_values.size();
              ++corner )
        {
            const auto value = corner_values[corner];
            sample.value
                += internal::shape_function_value< dimension >(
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
        using CellIndices = typename Grid< dimension >::CellIndices;
        return evaluate_points< dimension >( grid, points,
            [&]( const Point< dimension >& point,
                CornerValues< dimension >& values )
                -> std::optional< CellIndices >
            {
                for ( const auto& cell : grid.cells( point ) )
                {
                    if ( !grid.is_cell_active( cell ) )
                    {
                        continue;
                    }
                    for ( local_index_t k = 0; k < values.size(); ++k )
                    {
                        values[k] = grid.get_node_value(
                            grid.value_node_from_grid_vertex_indices(
                                    grid.cell_vertex_indices( cell, k ) )
                                .value() );
                    }
                    return cell;
                }
                return std::nullopt;
            } );
    }

    template < index_t dimension >
    FunctionSamples< dimension > evaluate( const CutGrid< dimension >& grid,
        std::span< const Point< dimension > > points )
    {
        using CellIndices = typename Grid< dimension >::CellIndices;
        return evaluate_points< dimension >( grid, points,
            [&]( const Point< dimension >& point,
                CornerValues< dimension >& values )
                -> std::optional< CellIndices >
            {
                for ( const auto& cell : grid.cells( point ) )
                {
                    if ( !grid.is_cell_active( cell ) )
                    {
                        continue;
                    }
                    for ( const auto duplicate :
                        grid.cell_duplicates_containing_point( cell, point ) )
                    {
                        if ( !grid.is_cell_duplicate_active( cell, duplicate ) )
                        {
                            continue;
                        }
                        bool complete { true };
                        for ( local_index_t k = 0; k < values.size(); ++k )
                        {
                            const auto node
                                = grid.value_node_from_cell_duplicate_vertex(
                                    cell, k, duplicate );
                            if ( !node )
                            {
                                complete = false;
                                break;
                            }
                            values[k] = grid.get_node_value( *node );
                        }
                        if ( complete )
                        {
                            return cell;
                        }
                    }
                }
                return std::nullopt;
            } );
    }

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
