#pragma once

#include <algorithm>
#include <array>
#include <span>

#include <absl/container/inlined_vector.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/sorted_keys.hpp>
#include <quarn/numerics/core/grid_shape_functions.hpp>

#include <quarn/numerics/scalar_function/cut_grid.hpp>
#include <quarn/numerics/scalar_function/fdm_curvature_minimization_impl.hpp>

namespace quarn::detail
{
    // The rows that the cut-grid solver writes, with every stencil and
    // interpolation taken inside one cell duplicate so that nothing reads
    // across a cut. Coefficients go to `add( row, column, value )`: the
    // solver passes them to its linear system, and tests can record them.
    template < index_t dimension >
    class CutGridFDMRows
    {
    public:
        using Core = internal::FDMCurvatureMinimizationImpl< dimension >;
        using CellIndices = typename CutGrid< dimension >::CellIndices;
        using VertexIndices = typename CutGrid< dimension >::VertexIndices;
        using Direction = typename CutGrid< dimension >::Direction;
        static constexpr local_index_t NB_CELL_VERTICES = 1u << dimension;
        static constexpr std::array< double, 3 > SECOND_DIFFERENCE { 1., -2.,
            1. };

        CutGridFDMRows( const Core& core, const CutGrid< dimension >& grid )
            : core_( core )
            , grid_( grid )
        {
        }

        // The node `distance` - 1 steps along the direction from the vertex,
        // in the duplicate of the cell between them that holds the vertex's
        // regular node. Throws std::bad_optional_access if the grid has none.
        [[nodiscard]] index_t surrounding_value_node_id(
            const VertexIndices& vertex, const Direction& direction,
            local_index_t distance ) const
        {
            const int step = static_cast< int >( distance ) - 1;
            auto other = vertex;
            auto cell = vertex;
            for ( local_index_t axis = 0; axis < dimension; ++axis )
            {
                const int shift = step * direction[axis];
                other[axis] += static_cast< index_t >( shift );
                cell[axis] += static_cast< index_t >( std::min( shift, 0 ) );
            }
            const auto home = grid_.cell_duplicate_from_cell_vertex(
                cell, grid_.cell_local_vertex( cell, vertex ) );
            return grid_
                .value_node_from_cell_duplicate_vertex(
                    cell, grid_.cell_local_vertex( cell, other ), home )
                .value();
        }

        template < typename Add >
        void curvature_row( index_t row, const VertexIndices& vertex,
            local_index_t derivative, Add&& add ) const
        {
            const auto& direction
                = internal::derivative_direction< dimension >( derivative );
            const auto weight = core_.node_weight()
                * core_.derivative_contribution( derivative );
            for ( local_index_t i = 0; i < 3; ++i )
            {
                add( row, surrounding_value_node_id( vertex, direction, i ),
                    SECOND_DIFFERENCE[i] * weight );
            }
        }

        // Each cell that has a duplicate holding the position, with the
        // first such duplicate.
        [[nodiscard]] absl::InlinedVector< std::pair< CellIndices, index_t >,
            NB_CELL_VERTICES >
        holders( const Point< dimension >& position,
            std::span< const CellIndices > cells ) const
        {
            absl::InlinedVector< std::pair< CellIndices, index_t >,
                NB_CELL_VERTICES >
                result;
            for ( const auto& cell : cells )
            {
                const auto duplicates
                    = grid_.cell_duplicates_containing_point( cell, position );
                if ( !duplicates.empty() )
                {
                    result.emplace_back( cell, duplicates.front() );
                }
            }
            return result;
        }

        // The corners of the duplicates holding the position: data there is
        // interpolated on its own side of every cut.
        [[nodiscard]] typename Core::CellCornerNodesList cell_corner_nodes(
            const Point< dimension >& position,
            std::span< const CellIndices > cells ) const
        {
            typename Core::CellCornerNodesList result;
            for ( const auto& [cell, duplicate] : holders( position, cells ) )
            {
                auto& corners = result.emplace_back();
                corners.cell = cell;
                for ( local_index_t k = 0; k < NB_CELL_VERTICES; ++k )
                {
                    corners.nodes[k]
                        = grid_
                              .value_node_from_cell_duplicate_vertex(
                                  cell, k, duplicate )
                              .value();
                }
            }
            return result;
        }

        // Interpolation in the first duplicate holding the point of each
        // cell that has one, the weight shared among those cells.
        template < typename Add >
        bool data_row( index_t data_point, std::span< const CellIndices > cells,
            index_t row, Add&& add ) const
        {
            const auto& data = core_.data_constraints();
            const auto& position = data.data_point_position( data_point );
            const auto holders = this->holders( position, cells );
            if ( holders.empty() )
            {
                return false;
            }
            const auto local_point
                = grid_.grid_coordinate_system().coordinates( position );
            const auto weight = data.data_point_weight( data_point )
                / static_cast< double >( holders.size() );
            for ( const auto& [cell, duplicate] : holders )
            {
                for ( local_index_t corner = 0; corner < NB_CELL_VERTICES;
                      ++corner )
                {
                    const auto node
                        = grid_
                              .value_node_from_cell_duplicate_vertex(
                                  cell, corner, duplicate )
                              .value();
                    add( row, node,
                        internal::shape_function_value< dimension >(
                            cell, corner, local_point )
                            * weight );
                }
            }
            return true;
        }

        // The enlarged cell around the closest vertex, taken in the
        // duplicates that hold that vertex; refused when the vertex lies
        // across a cut from the point or the enlarged cell is not complete.
        template < typename Add >
        bool enlarged_data_row(
            index_t data_point, index_t row, Add&& add ) const
        {
            const auto& data = core_.data_constraints();
            const auto& position = data.data_point_position( data_point );
            const auto containing = grid_.cells( position );
            if ( containing.empty() )
            {
                return false;
            }
            const auto& first_cell = containing.front();
            const auto duplicates = grid_.cell_duplicates_containing_point(
                first_cell, position );
            // Nothing says on which side such a point lies.
            if ( duplicates.empty() )
            {
                return false;
            }
            const auto center = grid_.closest_vertex( position );
            if ( duplicates.front()
                != grid_.cell_duplicate_from_cell_vertex( first_cell,
                    grid_.cell_local_vertex( first_cell, center ) ) )
            {
                return false;
            }
            const auto cells_around = grid_.cells_around( center );
            if ( cells_around.size() != NB_CELL_VERTICES )
            {
                return false;
            }
            for ( const auto& cell : cells_around )
            {
                if ( !grid_.is_cell_active( cell ) )
                {
                    return false;
                }
            }
            // Corner k of the k-th cell around the centre is corner k of the
            // enlarged cell, since the centre is its corner 2^D - 1 - k.
            std::array< index_t, NB_CELL_VERTICES > nodes;
            for ( local_index_t k = 0; k < NB_CELL_VERTICES; ++k )
            {
                const auto& cell = cells_around[k];
                const auto home = grid_.cell_duplicate_from_cell_vertex(
                    cell, grid_.cell_local_vertex( cell, center ) );
                const auto node = grid_.value_node_from_cell_duplicate_vertex(
                    cell, k, home );
                if ( !node )
                {
                    return false;
                }
                nodes[k] = *node;
            }
            const auto enlarged_point = core_.enlarged_cell_local_coords(
                grid_.grid_coordinate_system().coordinates( position ),
                center );
            const auto weight = data.data_point_weight( data_point )
                * Core::ENLARGED_DATA_WEIGHT_RATIO;
            for ( local_index_t k = 0; k < NB_CELL_VERTICES; ++k )
            {
                add( row, nodes[k],
                    core_.enlarged_shape_function_value( k, enlarged_point )
                        * weight );
            }
            return true;
        }

        [[nodiscard]] index_t nb_ghost_rows() const
        {
            index_t count { 0 };
            for ( const auto& [ghost, derivatives] :
                grid_.ghost_nodes_derivatives() )
            {
                count += static_cast< index_t >( derivatives.size() );
            }
            return count;
        }

        // One second-difference row per ghost node and listed direction, in
        // the duplicates holding the ghost. Returns the next free row.
        template < typename Add >
        index_t ghost_rows( index_t first_row, Add&& add ) const
        {
            index_t row { first_row };
            const auto& ghosts = grid_.ghost_nodes_derivatives();
            for ( const auto ghost : sorted_keys( ghosts ) )
            {
                const auto& derivatives = ghosts.at( ghost );
                for ( const auto derivative : derivatives )
                {
                    if ( derivative >= core_.nb_derivatives() )
                    {
                        throw CorvaneException { dimension == 2
                                ? "Only four directional derivatives have "
                                  "been implemented for the 2D case."
                                : "Only thirteen directional derivatives "
                                  "have been implemented for the 3D case." };
                    }
                    const auto small_derivative
                        = static_cast< local_index_t >( derivative );
                    const auto& direction
                        = internal::derivative_direction< dimension >(
                            small_derivative );
                    const auto weight = core_.node_weight()
                        * core_.derivative_contribution( small_derivative );
                    for ( local_index_t i = 0; i < 3; ++i )
                    {
                        const auto node
                            = grid_.value_node_surrounding_ghost_node_id(
                                ghost, direction, i );
                        if ( !node )
                        {
                            throw CorvaneException {
                                "Could not find value node for surrounding "
                                "node ",
                                static_cast< index_t >( i ), " of ghost node ",
                                ghost
                            };
                        }
                        add( row, *node, SECOND_DIFFERENCE[i] * weight );
                    }
                    ++row;
                }
            }
            return row;
        }

    private:
        const Core& core_;
        const CutGrid< dimension >& grid_;
    };
} // namespace quarn::detail
