/*
 * CutGrid extends a ComputationGrid with ghost value nodes whose ids follow the regular value
 * nodes: with R regular nodes, id R + g is ghost g. Getting and setting node values routes each id
 * by that range, either to the base grid or to the Impl's ghost value array. The isovalue test
 * checks each duplicate of an active cell in turn. Ghost derivatives are precomputed by stepping
 * once each way along every derivative direction from the ghost's grid vertex, keeping the
 * directions that have a value node on both sides. set_nb_ghost_nodes must come before ghost
 * values are set and before compute_ghost_nodes_derivatives.
 */
#include <quarn/numerics/scalar_function/cut_grid.hpp>

#include <algorithm>

#include <corvane/basic/corvane_exception.hpp>

namespace quarn
{
    namespace
    {
        // The number of derivative indices that compute_ghost_nodes_derivatives tries per ghost
        // through internal::derivative_direction.
        template < index_t dimension >
        constexpr local_index_t NB_DERIVATIVES = dimension == 2 ? 4 : 13;
    } // namespace

    // Ghost nodes are counted here from 0; the grid adds R to turn them into
    // value node ids.
    template < index_t dimension >
    class CutGrid< dimension >::Impl
    {
    public:
        [[nodiscard]] index_t nb_additional_value_nodes() const
        {
            return static_cast< index_t >( ghost_values_.size() );
        }

        // Growing keeps the existing values and sets the new ones to 0, while shrinking drops the
        // last ones. Stored derivatives are not updated, so they must be recomputed afterwards.
        void set_nb_additional_value_nodes( index_t nb_nodes )
        {
            ghost_values_.resize( nb_nodes, 0. );
        }

        void set_additional_node_value( index_t ghost, double value )
        {
            if ( ghost >= nb_additional_value_nodes() )
            {
                throw CorvaneException {
                    "[CutGrid::set_additional_node_value] Current number of "
                    "additional value nodes is ",
                    nb_additional_value_nodes(),
                    ", cannot set value on additional node with id ", ghost
                };
            }
            ghost_values_[ghost] = value;
        }

        [[nodiscard]] double get_additional_node_value( index_t ghost ) const
        {
            if ( ghost >= nb_additional_value_nodes() )
            {
                throw CorvaneException {
                    "[CutGrid::get_additional_node_value] Current number of "
                    "additional value nodes is ",
                    nb_additional_value_nodes(),
                    ", cannot read value of additional node with id ", ghost
                };
            }
            return ghost_values_[ghost];
        }

        [[nodiscard]] const GhostNodesDerivatives&
        ghost_nodes_derivatives() const
        {
            return ghost_derivatives_;
        }

        void compute_ghost_nodes_derivatives( const CutGrid& grid )
        {
            // The map is rebuilt from scratch on each call.
            ghost_derivatives_.clear();
            ghost_derivatives_.reserve( nb_additional_value_nodes() );
            const auto first_ghost
                = grid.ComputationGrid< dimension >::nb_value_nodes();
            const auto end_ghost = first_ghost + nb_additional_value_nodes();
            std::vector< index_t > kept;
            // The loop runs over value node ids, so the map is keyed by R + g rather than g, with
            // R taken at the time of this call.
            for ( index_t ghost = first_ghost; ghost < end_ghost; ++ghost )
            {
                // The buffer is cleared for each ghost but kept across ghosts, so its storage is
                // reused.
                kept.clear();
                for ( local_index_t derivative = 0;
                      derivative < NB_DERIVATIVES< dimension >; ++derivative )
                {
                    const auto& direction
                        = internal::derivative_direction< dimension >(
                            derivative );
                    // A direction is kept only when the node one step back (distance 0) and the
                    // node one step forward (distance 2) both exist; the ghost itself is distance
                    // 1.
                    if ( grid.value_node_surrounding_ghost_node_id(
                             ghost, direction, 0 )
                        && grid.value_node_surrounding_ghost_node_id(
                            ghost, direction, 2 ) )
                    {
                        kept.push_back( derivative );
                    }
                }
                // A ghost with no usable direction gets no entry, so lookups must allow a missing
                // key.
                if ( !kept.empty() )
                {
                    ghost_derivatives_.emplace( ghost, kept );
                }
            }
        }

    private:
        std::vector< double > ghost_values_;
        GhostNodesDerivatives ghost_derivatives_;
    };

    template < index_t dimension >
    CutGrid< dimension >::CutGrid( const Point< dimension >& origin,
        const std::array< index_t, dimension >& cells_number,
        const std::array< double, dimension >& cells_length )
        : ComputationGrid< dimension >( origin, cells_number, cells_length )
        , impl_ { std::make_unique< Impl >() }
    {
    }

    // Takes over the grid's cells and regular nodes; the cut grid starts with no ghost nodes.
    template < index_t dimension >
    CutGrid< dimension >::CutGrid( ComputationGrid< dimension >&& grid )
        : ComputationGrid< dimension >( std::move( grid ) )
        , impl_ { std::make_unique< Impl >() }
    {
    }

    // The base is moved first and leaves other.impl_ alone, which is then taken. The moved-from
    // object then holds a null impl_.
    template < index_t dimension >
    CutGrid< dimension >::CutGrid( CutGrid&& other ) noexcept
        : ComputationGrid< dimension >( std::move( other ) )
        , impl_ { std::move( other.impl_ ) }
    {
    }

    // Defaulted here, where Impl is complete, as std::unique_ptr's deleter requires.
    template < index_t dimension >
    CutGrid< dimension >::~CutGrid() = default;

    template < index_t dimension >
    index_t CutGrid< dimension >::nb_value_nodes() const
    {
        return ComputationGrid< dimension >::nb_value_nodes()
            + impl_->nb_additional_value_nodes();
    }

    template < index_t dimension >
    void CutGrid< dimension >::set_node_value(
        index_t value_node, double value )
    {
        const auto nb_regular_nodes
            = ComputationGrid< dimension >::nb_value_nodes();
        // Ids at or past R are ghosts. With R = 10, id 12 sets ghost 2, and an id past the ghost
        // count throws.
        if ( value_node >= nb_regular_nodes )
        {
            impl_->set_additional_node_value(
                value_node - nb_regular_nodes, value );
            return;
        }
        ComputationGrid< dimension >::set_node_value( value_node, value );
    }

    template < index_t dimension >
    double CutGrid< dimension >::get_node_value( index_t value_node ) const
    {
        const auto nb_regular_nodes
            = ComputationGrid< dimension >::nb_value_nodes();
        // Uses the same split by id range as set_node_value.
        if ( value_node >= nb_regular_nodes )
        {
            return impl_->get_additional_node_value(
                value_node - nb_regular_nodes );
        }
        return ComputationGrid< dimension >::get_node_value( value_node );
    }

    template < index_t dimension >
    bool CutGrid< dimension >::isovalue_goes_through_cell_duplicate(
        const CellIndices& cell, index_t duplicate, double isovalue ) const
    {
        if ( !is_cell_duplicate_active( cell, duplicate ) )
        {
            return false;
        }
        // One flag records a corner at or below the isovalue and the other a corner at or above
        // it; a corner equal to the isovalue sets both. With corners 0.2 and 0.8 and isovalue 0.5,
        // the result is true at the second corner.
        bool below { false };
        bool above { false };
        for ( local_index_t corner = 0; corner < ( 1u << dimension ); ++corner )
        {
            const auto node = value_node_from_cell_duplicate_vertex(
                cell, corner, duplicate );
            // A corner without a value node makes the duplicate count as not crossed, unless an
            // earlier pair of corners has already returned true.
            if ( !node )
            {
                return false;
            }
            // NaN passes neither comparison.
            const auto value = get_node_value( node.value() );
            below = below || value <= isovalue;
            above = above || value >= isovalue;
            if ( below && above )
            {
                return true;
            }
        }
        return false;
    }

    template < index_t dimension >
    bool CutGrid< dimension >::isovalue_goes_through_cell(
        const CellIndices& cell, double isovalue ) const
    {
        if ( !this->is_cell_active( cell ) )
        {
            return false;
        }
        // Returns true as soon as any duplicate is crossed; a cell with zero duplicates gives
        // false.
        const auto nb_duplicates = nb_cell_duplicates( cell );
        for ( index_t duplicate = 0; duplicate < nb_duplicates; ++duplicate )
        {
            if ( isovalue_goes_through_cell_duplicate(
                     cell, duplicate, isovalue ) )
            {
                return true;
            }
        }
        return false;
    }

    template < index_t dimension >
    void CutGrid< dimension >::set_nb_ghost_nodes( index_t nb_ghost_nodes )
    {
        impl_->set_nb_additional_value_nodes( nb_ghost_nodes );
    }

    template < index_t dimension >
    auto CutGrid< dimension >::ghost_nodes_derivatives() const
        -> const GhostNodesDerivatives&
    {
        return impl_->ghost_nodes_derivatives();
    }

    template < index_t dimension >
    void CutGrid< dimension >::compute_ghost_nodes_derivatives()
    {
        impl_->compute_ghost_nodes_derivatives( *this );
    }

    template < index_t dimension >
    std::optional< index_t >
    CutGrid< dimension >::value_node_surrounding_ghost_node_id( index_t ghost,
        const Direction& direction, local_index_t distance ) const
    {
        // Distance 1 is the ghost's own id, the middle of the three-node stencil.
        if ( distance == 1 )
        {
            return ghost;
        }
        // Distance 0 steps back (-1) and distance 2 steps forward (+1) along the direction.
        const int step = static_cast< int >( distance ) - 1;
        auto neighbour = grid_vertex_indices_from_ghost_node( ghost );
        auto cell = neighbour;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            const int shift = step * direction[axis];
            // Unsigned on purpose: a step below 0 wraps past the end too.
            const auto moved
                = neighbour[axis] + static_cast< index_t >( shift );
            // Leaving the grid on any axis means there is no node. For example, shift -1 at index
            // 0 wraps to the largest index_t and fails this test.
            if ( moved >= this->nb_vertices_in_direction( axis ) )
            {
                return std::nullopt;
            }
            neighbour[axis] = moved;
            // The cell holding both vertices starts at the lower of the two on each axis. For
            // vertex (3,4), direction (1,-1) and distance 2, the neighbour is (4,3) and the cell
            // is (3,3).
            cell[axis] += static_cast< index_t >( std::min( shift, 0 ) );
        }
        const auto duplicate = cell_duplicate_from_ghost_node( ghost, cell );
        // If no duplicate of that cell is linked to the ghost, there is no neighbour node.
        if ( !duplicate )
        {
            return std::nullopt;
        }
        // The neighbour's node is read from the duplicate found for the ghost, through the
        // neighbour's local corner in that cell.
        return value_node_from_cell_duplicate_vertex(
            cell, this->cell_local_vertex( cell, neighbour ), *duplicate );
    }

    // Only 2D and 3D grids are built.
    template class CutGrid< 2 >;
    template class CutGrid< 3 >;
} // namespace quarn
