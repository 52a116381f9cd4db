/*
 * Maintains which cells of a regular grid take part in a computation and, from them, two
 * numberings of grid vertices: value nodes, which touch at least one active cell, and computation
 * nodes, which touch only active cells and lie off the grid border. ComputationGrid forwards every
 * call to its Impl, which keeps the inactive-cell flags, both node maps and the finite-difference
 * directions usable at border value nodes. Each change to the inactive cells goes through
 * add_inactive_cells, which renumbers the nodes, drops cells left without a computation node and
 * then recomputes the border derivatives, in that order. Node values live in a grid vertex
 * attribute, looked up by grid vertex index.
 */
#include <quarn/numerics/scalar_function/computation_grid.hpp>

#include <cstdint>
#include <limits>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/logger.hpp>

#include "computation_grid_impl.hpp"

namespace quarn
{
    namespace
    {
        // Per-dimension table of finite-difference step vectors and the message thrown for an
        // index past its end; only 2 and 3 are specialised.
        template < index_t dimension >
        struct DerivativeDirections;

        template <>
        struct DerivativeDirections< 2 >
        {
            // The two axes and the two diagonals. Each direction is listed once, with its first
            // non-zero step positive, since a derivative uses both the vertex plus and minus the
            // step.
            static constexpr std::array< std::array< int, 2 >, 4 > TABLE { {
                { 1, 0 },
                { 0, 1 },
                { 1, 1 },
                { 1, -1 },
            } };
            static constexpr const char* OUT_OF_RANGE
                = "Only four directional "
                  "derivatives have been "
                  "implemented for the 2D "
                  "case.";
        };

        template <>
        struct DerivativeDirections< 3 >
        {
            // Three axes, six face diagonals and four body diagonals, 3 + 6 + 4 = 13, each listed
            // once with its first non-zero step positive.
            static constexpr std::array< std::array< int, 3 >, 13 > TABLE { {
                { 1, 0, 0 },
                { 0, 1, 0 },
                { 0, 0, 1 },
                { 1, 1, 0 },
                { 1, -1, 0 },
                { 1, 0, 1 },
                { 1, 0, -1 },
                { 0, 1, 1 },
                { 0, 1, -1 },
                { 1, 1, 1 },
                { 1, 1, -1 },
                { 1, -1, 1 },
                { 1, -1, -1 },
            } };
            static constexpr const char* OUT_OF_RANGE
                = "Only thirteen "
                  "directional "
                  "derivatives have been "
                  "implemented for the 3D "
                  "case.";
        };

        // Default of the node value attribute, so a vertex never written reads NaN, which
        // isovalue_goes_through_cell counts as neither below nor above.
        constexpr double NO_NODE_VALUE
            = std::numeric_limits< double >::quiet_NaN();
        // Attribute name used by set_node_value when no name was set beforehand.
        constexpr std::string_view DEFAULT_NODE_VALUES_NAME
            = "quarn_computed_node_value";

        // Copies the grid's cell count along each axis into the indexing helper.
        template < index_t dimension >
        GridIndexing< dimension > grid_indexing( const Grid< dimension >& grid )
        {
            std::array< index_t, dimension > cells_number;
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                cells_number[axis] = grid.nb_cells_in_direction( axis );
            }
            return GridIndexing< dimension > { cells_number };
        }

        // Vertices strictly inside the grid: per axis there are cells + 1 vertices, of which cells
        // - 1 are not on the border. For 4 by 3 cells this gives 3 * 2 = 6.
        template < index_t dimension >
        index_t nb_interior_vertices( const Grid< dimension >& grid )
        {
            index_t count { 1 };
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                count *= grid.nb_cells_in_direction( axis ) - 1;
            }
            return count;
        }
    } // namespace

    namespace internal
    {
        // Step vector of a derivative direction; an index at or past the table size throws that
        // dimension's message.
        template < index_t dimension >
        const std::array< int, dimension >& derivative_direction(
            local_index_t direction )
        {
            const auto& table = DerivativeDirections< dimension >::TABLE;
            if ( direction >= table.size() )
            {
                throw CorvaneException {
                    DerivativeDirections< dimension >::OUT_OF_RANGE
                };
            }
            return table[direction];
        }

        // Explicit instantiations, so other files can call the template for 2 and 3 dimensions
        // without seeing its definition.
        template const std::array< int, 2 >& derivative_direction< 2 >(
            local_index_t );
        template const std::array< int, 3 >& derivative_direction< 3 >(
            local_index_t );
    } // namespace internal

    // Both node maps are built over all grid vertices; their second arguments are the counts
    // renumber_nodes ends with when no cell is inactive: every vertex for value nodes, the
    // interior vertices for computation nodes.
    template < index_t dimension >
    ComputationGrid< dimension >::Impl::Impl( const Grid< dimension >& grid )
        : indexing_ { grid_indexing( grid ) }
        , inactive_cells_( grid.nb_cells(), false )
        , value_nodes_ { grid.nb_grid_vertices(), grid.nb_grid_vertices() }
        , computation_nodes_ { grid.nb_grid_vertices(),
            nb_interior_vertices( grid ) }
    {
        // With no inactive cell, renumbering gives every vertex value node
        // index equal to its grid vertex index and numbers the interior
        // vertices as computation nodes, in grid vertex order.
        renumber_nodes();
        // Border derivatives are keyed by value node index, so they are computed only once the
        // numbering is final.
        compute_border_value_nodes_derivatives();
    }

    template < index_t dimension >
    bool ComputationGrid< dimension >::Impl::is_cell_active(
        const CellIndices& cell ) const
    {
        // A cell outside the grid was never inactivated.
        return !indexing_.contains_cell( cell )
            || !inactive_cells_[indexing_.cell_index( cell )];
    }

    // Empty for a vertex outside the grid and for one that is not a value node (its map entry is
    // NO_ID).
    template < index_t dimension >
    std::optional< index_t > ComputationGrid< dimension >::Impl::value_node(
        const VertexIndices& vertex ) const
    {
        if ( !indexing_.contains_vertex( vertex ) )
        {
            return std::nullopt;
        }
        const auto node = value_nodes_.node( indexing_.vertex_index( vertex ) );
        return node == NO_ID ? std::nullopt : std::optional< index_t > { node };
    }

    // Same lookup as value_node, against the computation-node map.
    template < index_t dimension >
    std::optional< index_t >
    ComputationGrid< dimension >::Impl::computation_node(
        const VertexIndices& vertex ) const
    {
        if ( !indexing_.contains_vertex( vertex ) )
        {
            return std::nullopt;
        }
        const auto node
            = computation_nodes_.node( indexing_.vertex_index( vertex ) );
        return node == NO_ID ? std::nullopt : std::optional< index_t > { node };
    }

    // Total count over all border value nodes: two nodes with 2 and 3 usable directions give 5.
    template < index_t dimension >
    index_t ComputationGrid< dimension >::Impl::nb_border_derivatives() const
    {
        index_t count { 0 };
        for ( const auto& [node, directions] : border_derivatives_ )
        {
            count += static_cast< index_t >( directions.size() );
        }
        return count;
    }

    // Rebuilds both maps from scratch in grid vertex order, so node numbers grow with grid vertex
    // index. nb_inactive_cells_ must be up to date before the call: when it is zero the cell scan
    // is skipped and every vertex counts as touching only active cells.
    template < index_t dimension >
    void ComputationGrid< dimension >::Impl::renumber_nodes()
    {
        value_nodes_.clear();
        computation_nodes_.clear();
        const auto has_inactive_cells = nb_inactive_cells_ > 0;
        VertexIndices vertex {};
        for ( index_t flat = 0; flat < indexing_.nb_vertices(); flat++ )
        {
            // Every vertex has at least one cell around it.
            bool any_active { !has_inactive_cells };
            bool any_inactive { false };
            if ( has_inactive_cells )
            {
                // Sets both flags from the vertex's surrounding cells: a vertex touching one
                // inactive and one active cell stays a value node but cannot be a computation
                // node.
                indexing_.for_each_cell_around( vertex,
                    [&]( const CellIndices& /*cell*/, index_t cell )
                    {
                        if ( inactive_cells_[cell] )
                        {
                            any_inactive = true;
                        }
                        else
                        {
                            any_active = true;
                        }
                    } );
            }
            if ( any_active )
            {
                value_nodes_.push_back( flat, vertex );
                // A computation node needs every surrounding cell active and must not be on the
                // grid border, where some neighbours would be missing.
                if ( !any_inactive && !indexing_.is_vertex_on_border( vertex ) )
                {
                    computation_nodes_.push_back( flat, vertex );
                }
            }
            // Advances the multi-index on every iteration, including skipped vertices, so it stays
            // in step with flat.
            indexing_.next_vertex_indices( vertex );
        }
    }

    // True as soon as any corner of the cell is a computation node.
    template < index_t dimension >
    bool ComputationGrid< dimension >::Impl::cell_has_computation_node(
        const CellIndices& cell ) const
    {
        for ( local_index_t local = 0;
              local < GridIndexing< dimension >::NB_CELL_VERTICES; local++ )
        {
            if ( computation_nodes_.is_node(
                     indexing_.cell_vertex_index( cell, local ) ) )
            {
                return true;
            }
        }
        return false;
    }

    // Inactivates active cells whose corners are all non-computation nodes, then renumbers so
    // their now unused corners drop out of the value nodes.
    template < index_t dimension >
    void ComputationGrid< dimension >::Impl::remove_isolated_value_nodes()
    {
        // One round is enough: a cell without computation node touches no
        // computation node, so inactivating it leaves every computation node
        // in place and no further cell becomes isolated.
        std::vector< index_t > isolated;
        CellIndices cell {};
        for ( index_t flat = 0; flat < indexing_.nb_cells(); flat++ )
        {
            // Cells already inactive are skipped so none is counted twice in nb_inactive_cells_.
            if ( !inactive_cells_[flat] && !cell_has_computation_node( cell ) )
            {
                isolated.push_back( flat );
            }
            indexing_.next_cell_indices( cell );
        }
        if ( isolated.empty() )
        {
            return;
        }
        for ( const auto flat : isolated )
        {
            inactive_cells_[flat] = true;
        }
        // The count is raised before renumbering, which reads it to decide whether to scan cells.
        nb_inactive_cells_ += static_cast< index_t >( isolated.size() );
        renumber_nodes();
    }

    // Whether both neighbours of the vertex along a direction, vertex - step and vertex + step,
    // exist and are value nodes.
    template < index_t dimension >
    bool ComputationGrid< dimension >::Impl::nodes_along_derivative_are_active(
        const VertexIndices& vertex, local_index_t direction ) const
    {
        const auto& steps
            = internal::derivative_direction< dimension >( direction );
        // Steps are -1, 0 or 1: both neighbours exist exactly when the
        // vertex is strictly inside the grid along every axis that moves.
        std::int64_t offset { 0 };
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            if ( steps[axis] == 0 )
            {
                continue;
            }
            // The last vertex along an axis has index cells_number, so with 4 cells the vertices
            // are 0 to 4 and only 1 to 3 pass.
            if ( vertex[axis] == 0
                || vertex[axis] >= indexing_.cells_number()[axis] )
            {
                return false;
            }
            // The offset is built in signed 64-bit so a -1 step subtracts its stride without
            // unsigned wrap-around. For 2D direction (1, -1) it is stride0 - stride1, and flat -
            // offset and flat + offset are the two diagonal neighbours.
            offset += std::int64_t { steps[axis] }
                * indexing_.vertex_stride( axis );
        }
        const auto flat = std::int64_t { indexing_.vertex_index( vertex ) };
        return value_nodes_.is_node( static_cast< index_t >( flat - offset ) )
            && value_nodes_.is_node( static_cast< index_t >( flat + offset ) );
    }

    // For each value node that is not a computation node, lists the directions along which both
    // neighbours are value nodes; nodes with no such direction get no entry.
    template < index_t dimension >
    void
    ComputationGrid< dimension >::Impl::compute_border_value_nodes_derivatives()
    {
        constexpr auto nb_directions
            = DerivativeDirections< dimension >::TABLE.size();
        border_derivatives_.clear();
        const auto& vertices = value_nodes_.vertices();
        // Keys are value node indices, so this must rerun after every renumbering.
        for ( index_t node = 0; node < vertices.size(); node++ )
        {
            const auto& vertex = vertices[node];
            if ( computation_nodes_.is_node(
                     indexing_.vertex_index( vertex ) ) )
            {
                continue;
            }
            std::vector< index_t > directions;
            for ( local_index_t direction = 0; direction < nb_directions;
                  direction++ )
            {
                if ( nodes_along_derivative_are_active( vertex, direction ) )
                {
                    directions.push_back( direction );
                }
            }
            if ( !directions.empty() )
            {
                border_derivatives_.emplace( node, std::move( directions ) );
            }
        }
    }

    // Flags the given flat cell indices, counting only cells not already inactive, then renumbers,
    // removes isolated cells (which may renumber again) and finally recomputes border derivatives
    // on the resulting numbering.
    template < index_t dimension >
    void ComputationGrid< dimension >::Impl::add_inactive_cells(
        const std::vector< index_t >& cells )
    {
        for ( const auto cell : cells )
        {
            if ( !inactive_cells_[cell] )
            {
                inactive_cells_[cell] = true;
                nb_inactive_cells_++;
            }
        }
        renumber_nodes();
        remove_isolated_value_nodes();
        compute_border_value_nodes_derivatives();
    }

    // Cells outside the grid are ignored; an empty set returns before any recomputation.
    template < index_t dimension >
    void ComputationGrid< dimension >::Impl::set_inactive_cells(
        const CellsSet& cells )
    {
        if ( cells.empty() )
        {
            return;
        }
        std::vector< index_t > flat_cells;
        flat_cells.reserve( cells.size() );
        for ( const auto& cell : cells )
        {
            if ( indexing_.contains_cell( cell ) )
            {
                flat_cells.push_back( indexing_.cell_index( cell ) );
            }
        }
        add_inactive_cells( flat_cells );
    }

    // Inactivates every cell reachable from the grid border through face-adjacent cells without
    // crossing the given cells. The given cells and any region they enclose stay active; if they
    // do not close, the fill reaches the inside too.
    template < index_t dimension >
    void ComputationGrid< dimension >::Impl::inactivate_cells_outside_voi(
        const CellsSet& cells )
    {
        std::vector< bool > barrier( indexing_.nb_cells(), false );
        for ( const auto& cell : cells )
        {
            if ( indexing_.contains_cell( cell ) )
            {
                barrier[indexing_.cell_index( cell )] = true;
            }
        }
        // First in, first out from the border cells in cell index order.
        // A cell is marked when queued rather than when taken out: cells are
        // then reached in the same order, each queued once.
        std::vector< bool > outside( indexing_.nb_cells(), false );
        std::vector< index_t > queue;
        const auto visit = [&]( index_t flat )
        {
            if ( !barrier[flat] && !outside[flat] )
            {
                outside[flat] = true;
                queue.push_back( flat );
            }
        };
        CellIndices cell {};
        for ( index_t flat = 0; flat < indexing_.nb_cells(); flat++ )
        {
            if ( indexing_.is_cell_on_border( cell ) )
            {
                visit( flat );
            }
            indexing_.next_cell_indices( cell );
        }
        // The vector is walked by head index rather than popped, so when the walk ends it holds
        // every cell reached, which is the list passed to add_inactive_cells.
        for ( std::size_t head = 0; head < queue.size(); head++ )
        {
            const auto flat = queue[head];
            const auto current = indexing_.cell_indices( flat );
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                // Bounds checks on each axis keep a stride step from wrapping onto the next row or
                // layer of cells.
                if ( current[axis] > 0 )
                {
                    visit( flat - indexing_.cell_stride( axis ) );
                }
                if ( current[axis] + 1 < indexing_.cells_number()[axis] )
                {
                    visit( flat + indexing_.cell_stride( axis ) );
                }
            }
        }
        if ( !queue.empty() )
        {
            add_inactive_cells( queue );
        }
    }

    // Silently does nothing for a vertex outside the grid or not a computation node. The vertex of
    // the last computation node is passed along with the removed one. Only the computation-node
    // map changes; value nodes and border derivatives are left as they were.
    template < index_t dimension >
    void ComputationGrid< dimension >::Impl::remove_computation_node(
        const VertexIndices& vertex )
    {
        if ( !indexing_.contains_vertex( vertex ) )
        {
            return;
        }
        const auto flat = indexing_.vertex_index( vertex );
        if ( !computation_nodes_.is_node( flat ) )
        {
            return;
        }
        computation_nodes_.swap_remove( flat,
            indexing_.vertex_index( computation_nodes_.vertices().back() ) );
    }

    // Rebuilds the value nodes from the computation nodes in computation node order, so the two
    // numberings line up afterwards. No value node is then off the computation set, so border
    // derivatives are cleared.
    template < index_t dimension >
    void ComputationGrid<
        dimension >::Impl::remove_all_value_nodes_but_computation_nodes()
    {
        value_nodes_.clear();
        for ( const auto& vertex : computation_nodes_.vertices() )
        {
            value_nodes_.push_back( indexing_.vertex_index( vertex ), vertex );
        }
        border_derivatives_.clear();
    }

    // Finds or creates a double attribute of that name on the grid vertices, defaulting to
    // NO_NODE_VALUE.
    template < index_t dimension >
    std::shared_ptr< VariableAttribute< double > >
    ComputationGrid< dimension >::Impl::find_or_create_node_values(
        const LightRegularGrid< dimension >& grid, std::string_view name ) const
    {
        return grid.grid_vertex_attribute_manager()
            .template find_or_create_attribute< VariableAttribute, double >(
                name, NO_NODE_VALUE,
                AttributeProperties { false, true, true } );
    }

    // Throws until a value has been set or an attribute name chosen.
    template < index_t dimension >
    std::string_view
    ComputationGrid< dimension >::Impl::node_values_attribute_name() const
    {
        if ( !node_values_ )
        {
            throw CorvaneException {
                "[ComputationGrid::node_values_attribute_name] No node value "
                "has been set or computed on the computation grid."
            };
        }
        return node_values_->name();
    }

    // Values are stored at the grid vertex index of the value node, not at the node index, so they
    // stay with their vertex when nodes are renumbered. Without an attribute chosen, the
    // default-named one is created on first use.
    template < index_t dimension >
    void ComputationGrid< dimension >::Impl::set_node_value(
        const LightRegularGrid< dimension >& grid, index_t value_node,
        double value )
    {
        if ( !node_values_ )
        {
            Logger::info( "[ComputationGrid::set_node_value] No name was given "
                          "for node value attribute, default name will be "
                          "used." );
            node_values_
                = find_or_create_node_values( grid, DEFAULT_NODE_VALUES_NAME );
        }
        node_values_->set_value(
            indexing_.vertex_index( value_nodes_.vertex( value_node ) ),
            value );
    }

    // Unlike set_node_value, reading without an attribute throws instead of creating one.
    template < index_t dimension >
    double ComputationGrid< dimension >::Impl::get_node_value(
        index_t value_node ) const
    {
        if ( !node_values_ )
        {
            throw CorvaneException {
                "[ComputationGrid::get_node_value] No node value has been set "
                "or computed on the computation grid."
            };
        }
        return node_values_->value(
            indexing_.vertex_index( value_nodes_.vertex( value_node ) ) );
    }

    // Switches to another attribute; values already written stay in the previous one.
    template < index_t dimension >
    void ComputationGrid< dimension >::Impl::set_node_values_attribute_name(
        const LightRegularGrid< dimension >& grid, std::string_view name )
    {
        node_values_ = find_or_create_node_values( grid, name );
    }

    // Inactive cells return false before the attribute check, so they never throw. A cell counts
    // when some corner is at or below the isovalue and some at or above: corners 0.2, 0.5, 0.7,
    // 0.9 with isovalue 0.6 return true at the third corner, and a corner exactly equal satisfies
    // both at once.
    template < index_t dimension >
    bool ComputationGrid< dimension >::Impl::isovalue_goes_through_cell(
        const CellIndices& cell, double isovalue ) const
    {
        if ( !is_cell_active( cell ) )
        {
            return false;
        }
        if ( !node_values_ )
        {
            throw CorvaneException {
                "[ComputationGrid::isovalue_goes_through_cell] No node value "
                "has been set or computed on the computation grid."
            };
        }
        bool below { false };
        bool above { false };
        for ( local_index_t local = 0;
              local < GridIndexing< dimension >::NB_CELL_VERTICES; local++ )
        {
            // NaN passes neither comparison.
            const auto value = node_values_->value(
                indexing_.cell_vertex_index( cell, local ) );
            below = below || value <= isovalue;
            above = above || value >= isovalue;
            if ( below && above )
            {
                return true;
            }
        }
        return false;
    }

    // The base grid is built first, so Impl can read its cell and vertex counts from *this.
    template < index_t dimension >
    ComputationGrid< dimension >::ComputationGrid(
        const Point< dimension >& origin,
        const std::array< index_t, dimension >& cells_number,
        const std::array< double, dimension >& cells_length )
        : LightRegularGrid< dimension >( origin, cells_number, cells_length )
        , impl_ { std::make_unique< Impl >( *this ) }
    {
    }

    // Takes over an existing grid and starts with every cell active.
    template < index_t dimension >
    ComputationGrid< dimension >::ComputationGrid(
        LightRegularGrid< dimension >&& grid )
        : LightRegularGrid< dimension >( std::move( grid ) )
        , impl_ { std::make_unique< Impl >( *this ) }
    {
    }

    // The moved-from grid is left with no Impl.
    template < index_t dimension >
    ComputationGrid< dimension >::ComputationGrid(
        ComputationGrid&& other ) noexcept
        : LightRegularGrid< dimension >( std::move( other ) )
        , impl_ { std::move( other.impl_ ) }
    {
    }

    // Defaulted here, where Impl is complete, as std::unique_ptr requires for its deleter.
    template < index_t dimension >
    ComputationGrid< dimension >::~ComputationGrid() = default;

    template < index_t dimension >
    index_t ComputationGrid< dimension >::nb_value_nodes() const
    {
        return impl_->nb_value_nodes();
    }

    // Takes a value node index, not a grid vertex index.
    template < index_t dimension >
    void ComputationGrid< dimension >::set_node_value(
        index_t value_node, double value )
    {
        impl_->set_node_value( *this, value_node, value );
    }

    template < index_t dimension >
    double ComputationGrid< dimension >::get_node_value(
        index_t value_node ) const
    {
        return impl_->get_node_value( value_node );
    }

    template < index_t dimension >
    bool ComputationGrid< dimension >::isovalue_goes_through_cell(
        const CellIndices& cell, double isovalue ) const
    {
        return impl_->isovalue_goes_through_cell( cell, isovalue );
    }

    template < index_t dimension >
    index_t ComputationGrid< dimension >::nb_computation_nodes() const
    {
        return impl_->nb_computation_nodes();
    }

    template < index_t dimension >
    index_t ComputationGrid< dimension >::nb_active_cells() const
    {
        return impl_->nb_active_cells();
    }

    // Cells outside the grid report as active.
    template < index_t dimension >
    bool ComputationGrid< dimension >::is_cell_active(
        const CellIndices& cell ) const
    {
        return impl_->is_cell_active( cell );
    }

    // Empty when the vertex is outside the grid or has no value node.
    template < index_t dimension >
    std::optional< index_t >
    ComputationGrid< dimension >::value_node_from_grid_vertex_indices(
        const VertexIndices& vertex ) const
    {
        return impl_->value_node( vertex );
    }

    template < index_t dimension >
    std::optional< index_t >
    ComputationGrid< dimension >::computation_node_from_grid_vertex_indices(
        const VertexIndices& vertex ) const
    {
        return impl_->computation_node( vertex );
    }

    template < index_t dimension >
    auto ComputationGrid< dimension >::grid_vertex_indices_from_value_node(
        index_t value_node ) const -> const VertexIndices&
    {
        return impl_->value_node_vertex( value_node );
    }

    template < index_t dimension >
    auto
    ComputationGrid< dimension >::grid_vertex_indices_from_computation_node(
        index_t computation_node ) const -> const VertexIndices&
    {
        return impl_->computation_node_vertex( computation_node );
    }

    template < index_t dimension >
    auto ComputationGrid< dimension >::border_value_nodes_derivatives() const
        -> const BorderDerivatives&
    {
        return impl_->border_derivatives();
    }

    template < index_t dimension >
    index_t ComputationGrid< dimension >::nb_border_derivatives() const
    {
        return impl_->nb_border_derivatives();
    }

    template < index_t dimension >
    bool ComputationGrid< dimension >::node_values_are_set() const
    {
        return impl_->node_values_are_set();
    }

    template < index_t dimension >
    std::string_view
    ComputationGrid< dimension >::node_values_attribute_name() const
    {
        return impl_->node_values_attribute_name();
    }

    // Adds to the inactive cells already set; it never reactivates any.
    template < index_t dimension >
    void ComputationGrid< dimension >::set_inactive_cells(
        const CellsSet& cells )
    {
        impl_->set_inactive_cells( cells );
    }

    // The cells given form the barrier of the flood fill; those outside it become inactive.
    template < index_t dimension >
    void ComputationGrid< dimension >::inactivate_cells_outside_voi(
        const CellsSet& cells )
    {
        impl_->inactivate_cells_outside_voi( cells );
    }

    template < index_t dimension >
    void ComputationGrid< dimension >::remove_computation_node(
        const VertexIndices& vertex )
    {
        impl_->remove_computation_node( vertex );
    }

    // Afterwards value node numbers equal computation node numbers.
    template < index_t dimension >
    void
    ComputationGrid< dimension >::remove_all_value_nodes_but_computation_nodes()
    {
        impl_->remove_all_value_nodes_but_computation_nodes();
    }

    template < index_t dimension >
    void ComputationGrid< dimension >::set_node_values_attribute_name(
        std::string_view name )
    {
        impl_->set_node_values_attribute_name( *this, name );
    }

    // Only the 2D and 3D grids are compiled, matching the two derivative tables.
    template class ComputationGrid< 2 >;
    template class ComputationGrid< 3 >;
} // namespace quarn
