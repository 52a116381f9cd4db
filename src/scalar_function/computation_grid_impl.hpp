#pragma once

#include <quarn/numerics/scalar_function/computation_grid.hpp>

#include <algorithm>
#include <memory>
#include <vector>

#include <corvane/basic/attribute.hpp>
#include <corvane/mesh/grid_indexing.hpp>

namespace quarn
{
    namespace detail
    {
        // A one-to-one numbering of some grid vertices. Dense both ways: a
        // node index (or NO_ID) per grid vertex and the vertex indices of
        // each node, so that lookups cost one array access and the whole
        // numbering of a large grid stays a few bytes per vertex.
        template < index_t dimension >
        class NodeNumbering
        {
        public:
            using VertexIndices = std::array< index_t, dimension >;

            // Room is made once for the most nodes there can be, so that
            // renumbering never reallocates.
            NodeNumbering( index_t nb_grid_vertices, index_t max_nb_nodes )
                : node_of_vertex_( nb_grid_vertices, NO_ID )
            {
                vertex_of_node_.reserve( max_nb_nodes );
            }

            [[nodiscard]] index_t nb_nodes() const
            {
                return static_cast< index_t >( vertex_of_node_.size() );
            }

            // NO_ID when the vertex is not a node.
            [[nodiscard]] index_t node( index_t flat_vertex ) const
            {
                return node_of_vertex_[flat_vertex];
            }

            [[nodiscard]] bool is_node( index_t flat_vertex ) const
            {
                return node_of_vertex_[flat_vertex] != NO_ID;
            }

            // Throws std::out_of_range for a node that does not exist.
            [[nodiscard]] const VertexIndices& vertex( index_t node ) const
            {
                return vertex_of_node_.at( node );
            }

            [[nodiscard]] const std::vector< VertexIndices >& vertices() const
            {
                return vertex_of_node_;
            }

            void clear()
            {
                std::fill(
                    node_of_vertex_.begin(), node_of_vertex_.end(), NO_ID );
                vertex_of_node_.clear();
            }

            void push_back( index_t flat_vertex, const VertexIndices& vertex )
            {
                node_of_vertex_[flat_vertex] = nb_nodes();
                vertex_of_node_.push_back( vertex );
            }

            // Drops the node and gives the last node its index.
            void swap_remove( index_t flat_vertex, index_t flat_last_vertex )
            {
                const auto removed = node_of_vertex_[flat_vertex];
                const auto last = nb_nodes() - 1;
                if ( removed != last )
                {
                    vertex_of_node_[removed] = vertex_of_node_[last];
                    node_of_vertex_[flat_last_vertex] = removed;
                }
                vertex_of_node_.pop_back();
                node_of_vertex_[flat_vertex] = NO_ID;
            }

        private:
            std::vector< index_t > node_of_vertex_;
            std::vector< VertexIndices > vertex_of_node_;
        };
    } // namespace detail

    // Cells and vertices are handled by flat index (axis 0 fastest), whose
    // arithmetic the grid fixes at construction: the Impl keeps its own
    // indexing so that it needs no pointer back to a grid that may move.
    template < index_t dimension >
    class ComputationGrid< dimension >::Impl
    {
    public:
        explicit Impl( const Grid< dimension >& grid );

        [[nodiscard]] index_t nb_value_nodes() const
        {
            return value_nodes_.nb_nodes();
        }
        [[nodiscard]] index_t nb_computation_nodes() const
        {
            return computation_nodes_.nb_nodes();
        }
        [[nodiscard]] index_t nb_active_cells() const
        {
            return indexing_.nb_cells() - nb_inactive_cells_;
        }

        [[nodiscard]] bool is_cell_active( const CellIndices& cell ) const;
        [[nodiscard]] std::optional< index_t > value_node(
            const VertexIndices& vertex ) const;
        [[nodiscard]] std::optional< index_t > computation_node(
            const VertexIndices& vertex ) const;
        [[nodiscard]] const VertexIndices& value_node_vertex(
            index_t value_node ) const
        {
            return value_nodes_.vertex( value_node );
        }
        [[nodiscard]] const VertexIndices& computation_node_vertex(
            index_t computation_node ) const
        {
            return computation_nodes_.vertex( computation_node );
        }
        [[nodiscard]] const BorderDerivatives& border_derivatives() const
        {
            return border_derivatives_;
        }
        [[nodiscard]] index_t nb_border_derivatives() const;

        void set_inactive_cells( const CellsSet& cells );
        void inactivate_cells_outside_voi( const CellsSet& cells );
        void remove_computation_node( const VertexIndices& vertex );
        void remove_all_value_nodes_but_computation_nodes();

        [[nodiscard]] bool node_values_are_set() const
        {
            return node_values_ != nullptr;
        }
        [[nodiscard]] std::string_view node_values_attribute_name() const;
        void set_node_value( const LightRegularGrid< dimension >& grid,
            index_t value_node, double value );
        [[nodiscard]] double get_node_value( index_t value_node ) const;
        void set_node_values_attribute_name(
            const LightRegularGrid< dimension >& grid, std::string_view name );
        [[nodiscard]] bool isovalue_goes_through_cell(
            const CellIndices& cell, double isovalue ) const;

        void compute_debug_attributes(
            const ComputationGrid< dimension >& grid ) const;

    private:
        // Inactivates the given cells (flat indices) and brings the nodes
        // and the border derivatives up to date. Called even when every cell
        // is already inactive, since renumbering undoes node removals.
        void add_inactive_cells( const std::vector< index_t >& cells );
        void renumber_nodes();
        void remove_isolated_value_nodes();
        void compute_border_value_nodes_derivatives();
        [[nodiscard]] bool cell_has_computation_node(
            const CellIndices& cell ) const;
        [[nodiscard]] bool nodes_along_derivative_are_active(
            const VertexIndices& vertex, local_index_t direction ) const;

        [[nodiscard]] std::shared_ptr< VariableAttribute< double > >
        find_or_create_node_values( const LightRegularGrid< dimension >& grid,
            std::string_view name ) const;

        GridIndexing< dimension > indexing_;

        std::vector< bool > inactive_cells_;
        index_t nb_inactive_cells_ { 0 };
        detail::NodeNumbering< dimension > value_nodes_;
        BorderDerivatives border_derivatives_;
        detail::NodeNumbering< dimension > computation_nodes_;
        std::shared_ptr< VariableAttribute< double > > node_values_;
    };
} // namespace quarn
