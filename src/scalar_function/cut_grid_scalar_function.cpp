/*
 * Reads a solved scalar function back from a cut grid, where a cell split by a cut has several
 * duplicates and each duplicate carries its own corner nodes. Values and gradients at a point are
 * interpolated from the corner values of one chosen duplicate through evaluate_in_cell, so nothing
 * is read across a cut. Gradients at a vertex are centred differences whose neighbours are looked
 * up through the duplicate holding the vertex, and the gradient in an uncut cell blends those
 * vertex gradients with the cell's shape functions. The public class forwards each call to a
 * heap-held Impl that keeps only a reference to the grid, so the grid must outlive it.
 */
#include <quarn/numerics/scalar_function/cut_grid_scalar_function.hpp>

#include <quarn/numerics/core/grid_shape_functions.hpp>
#include <quarn/numerics/scalar_function/scalar_function_evaluation.hpp>

namespace quarn
{
    template < index_t dimension >
    class CutGridScalarFunction< dimension >::Impl
    {
        static constexpr local_index_t NB_CELL_VERTICES = 1u << dimension;

    public:
        explicit Impl( const CutGrid< dimension >& grid )
            : grid_( grid )
        {
        }

        // Reads the vertex's regular value node; a vertex without one gives nothing instead of
        // throwing.
        [[nodiscard]] std::optional< double > value(
            const VertexIndices& vertex ) const
        {
            const auto node
                = grid_.value_node_from_grid_vertex_indices( vertex );
            if ( !node )
            {
                return std::nullopt;
            }
            return grid_.get_node_value( *node );
        }

        // Both the cell and the chosen duplicate must be active; the value is then interpolated
        // only from that duplicate's corner values, so two points in the same cell but on either
        // side of a cut can get unrelated values.
        [[nodiscard]] std::optional< double > value(
            const Point< dimension >& point, const CellIndices& cell,
            index_t duplicate ) const
        {
            if ( !grid_.is_cell_active( cell )
                || !grid_.is_cell_duplicate_active( cell, duplicate ) )
            {
                return std::nullopt;
            }
            const auto values = corner_values( cell, duplicate );
            if ( !values )
            {
                return std::nullopt;
            }
            return evaluate_in_cell< dimension >( grid_, cell, point, *values )
                .value;
        }

        // Same interpolation as value above, returning the gradient of the interpolant instead;
        // only the cell's activity is tested here, and a corner without a node in the duplicate
        // still yields nothing through corner_values.
        [[nodiscard]] std::optional< Vector< dimension > > gradient_value(
            const Point< dimension >& point, const CellIndices& cell,
            index_t duplicate ) const
        {
            if ( !grid_.is_cell_active( cell ) )
            {
                return std::nullopt;
            }
            const auto values = corner_values( cell, duplicate );
            if ( !values )
            {
                return std::nullopt;
            }
            return evaluate_in_cell< dimension >( grid_, cell, point, *values )
                .gradient;
        }

        // Centred difference over two cells along each axis: with 5 at the next node, 1 at the
        // previous one and a cell length of 2, the component is (5 - 1) / (2 * 2) = 1. Only
        // vertices with a computation node qualify; the neighbour lookups unwrap with value() and
        // throw std::bad_optional_access if a neighbour has no node.
        [[nodiscard]] std::optional< Vector< dimension > > gradient_value(
            const VertexIndices& vertex ) const
        {
            if ( !grid_.computation_node_from_grid_vertex_indices( vertex ) )
            {
                return std::nullopt;
            }
            Vector< dimension > result;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                const auto next
                    = grid_.get_node_value( next_vertex_node( vertex, axis ) );
                const auto previous = grid_.get_node_value(
                    previous_vertex_node( vertex, axis ) );
                result.set_value( axis,
                    ( next - previous )
                        / ( 2. * grid_.cell_length_in_direction( axis ) ) );
            }
            return result;
        }

        // In an active, uncut cell, blends the centred gradients of its corners with the cell's
        // shape functions at the point, so the gradient varies continuously from cell to cell. Cut
        // or inactive cells give nothing.
        [[nodiscard]] std::optional< Vector< dimension > > gradient_value(
            const Point< dimension >& point, const CellIndices& cell ) const
        {
            if ( !grid_.is_cell_active( cell ) || grid_.is_cell_cut( cell ) )
            {
                return std::nullopt;
            }
            const auto local_point
                = grid_.grid_coordinate_system().coordinates( point );
            Vector< dimension > result;
            for ( local_index_t corner = 0; corner < NB_CELL_VERTICES;
                  ++corner )
            {
                const auto corner_gradient = gradient_value(
                    grid_.cell_vertex_indices( cell, corner ) );
                if ( !corner_gradient )
                {
                    // One corner without a centred gradient drops the partial sum and falls back
                    // to the plain gradient of the cell's interpolant in duplicate 0.
                    return gradient_value( point, cell, 0 );
                }
                result += *corner_gradient
                    * internal::shape_function_value< dimension >(
                        cell, corner, local_point );
            }
            return result;
        }

    private:
        // The values at the corners of the duplicate; nothing when a corner
        // carries no node.
        [[nodiscard]] std::optional< std::array< double, NB_CELL_VERTICES > >
        corner_values( const CellIndices& cell, index_t duplicate ) const
        {
            std::array< double, NB_CELL_VERTICES > values;
            for ( local_index_t corner = 0; corner < NB_CELL_VERTICES;
                  ++corner )
            {
                const auto node = grid_.value_node_from_cell_duplicate_vertex(
                    cell, corner, duplicate );
                if ( !node )
                {
                    return std::nullopt;
                }
                values[corner] = grid_.get_node_value( *node );
            }
            return values;
        }

        // The node one step along the axis, seen from the vertex's side: in
        // a cut cell starting at the vertex, its duplicate holding the vertex.
        [[nodiscard]] index_t next_vertex_node(
            const VertexIndices& vertex, local_index_t axis ) const
        {
            // Local corner of the neighbour along the axis in the cell whose corner 0 is the
            // vertex: only bit axis set, so corner 2 for axis 1.
            const local_index_t along_axis = 1u << axis;
            // The vertex indices double as the indices of the cell starting at it; when that cell
            // is cut, the neighbour is read in the duplicate holding corner 0, the vertex itself,
            // rather than through the neighbour's regular node, which may lie across the cut.
            if ( grid_.is_cell_cut( vertex ) )
            {
                const auto duplicate
                    = grid_.cell_duplicate_from_cell_vertex( vertex, 0 );
                return grid_
                    .value_node_from_cell_duplicate_vertex(
                        vertex, along_axis, duplicate )
                    .value();
            }
            return grid_
                .value_node_from_grid_vertex_indices(
                    grid_.next_vertex( vertex, axis ).value() )
                .value();
        }

        [[nodiscard]] index_t previous_vertex_node(
            const VertexIndices& vertex, local_index_t axis ) const
        {
            const local_index_t along_axis = 1u << axis;
            const auto previous = grid_.previous_vertex( vertex, axis ).value();
            // In the previous cell the vertex is corner along_axis and the wanted neighbour is
            // corner 0, so the duplicate is chosen by the vertex's corner and the node is read at
            // corner 0.
            if ( grid_.is_cell_cut( previous ) )
            {
                const auto duplicate = grid_.cell_duplicate_from_cell_vertex(
                    previous, along_axis );
                return grid_
                    .value_node_from_cell_duplicate_vertex(
                        previous, 0, duplicate )
                    .value();
            }
            return grid_.value_node_from_grid_vertex_indices( previous )
                .value();
        }

        const CutGrid< dimension >& grid_;
    };

    // Only a reference to the grid is kept, so the grid must outlive this object and any object it
    // is moved into.
    template < index_t dimension >
    CutGridScalarFunction< dimension >::CutGridScalarFunction(
        const CutGrid< dimension >& grid )
        : impl_ { std::make_unique< Impl >( grid ) }
    {
    }

    // Moves transfer the Impl pointer, leaving the moved-from object without one; it must not be
    // queried afterwards.
    template < index_t dimension >
    CutGridScalarFunction< dimension >::CutGridScalarFunction(
        CutGridScalarFunction&& other ) noexcept = default;

    template < index_t dimension >
    CutGridScalarFunction< dimension >&
    CutGridScalarFunction< dimension >::operator=(
        CutGridScalarFunction&& other ) noexcept = default;

    template < index_t dimension >
    CutGridScalarFunction< dimension >::~CutGridScalarFunction() = default;

    template < index_t dimension >
    std::optional< double > CutGridScalarFunction< dimension >::value(
        const VertexIndices& vertex ) const
    {
        return impl_->value( vertex );
    }

    template < index_t dimension >
    std::optional< double > CutGridScalarFunction< dimension >::value(
        const Point< dimension >& point, const CellIndices& cell,
        index_t duplicate ) const
    {
        return impl_->value( point, cell, duplicate );
    }

    template < index_t dimension >
    std::optional< Vector< dimension > >
    CutGridScalarFunction< dimension >::gradient_value(
        const VertexIndices& vertex ) const
    {
        return impl_->gradient_value( vertex );
    }

    template < index_t dimension >
    std::optional< Vector< dimension > >
    CutGridScalarFunction< dimension >::gradient_value(
        const Point< dimension >& point, const CellIndices& cell,
        index_t duplicate ) const
    {
        return impl_->gradient_value( point, cell, duplicate );
    }

    template < index_t dimension >
    std::optional< Vector< dimension > >
    CutGridScalarFunction< dimension >::gradient_value(
        const Point< dimension >& point, const CellIndices& cell ) const
    {
        return impl_->gradient_value( point, cell );
    }

    // Explicit instantiations for 2D and 3D grids, the only dimensions this file provides.
    template class CutGridScalarFunction< 2 >;
    template class CutGridScalarFunction< 3 >;
} // namespace quarn
