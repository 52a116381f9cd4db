#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <corvane/mesh/light_regular_grid.hpp>

namespace quarn
{
    template < index_t dimension >
    class ComputationGrid;

    namespace detail
    {
        template < index_t dimension >
        void compute_debug_attributes(
            const ComputationGrid< dimension >& grid );
    } // namespace detail

    // The regular grid on whose vertices a scalar function is computed.
    // Value nodes are the vertices of active cells; computation nodes are the
    // interior value nodes all of whose cells are active, where a full set of
    // curvature equations can be written. Both are numbered in increasing
    // grid-vertex order. Node values live in a vertex attribute.
    template < index_t dimension >
    class ComputationGrid : public LightRegularGrid< dimension >
    {
        friend void detail::compute_debug_attributes< dimension >(
            const ComputationGrid& grid );

    public:
        static constexpr index_t dim = dimension;
        using CellIndices = typename Grid< dimension >::CellIndices;
        using VertexIndices = typename Grid< dimension >::VertexIndices;
        using CellsSet = absl::flat_hash_set< CellIndices >;
        // Value node -> the directions, in increasing order, along which a
        // second derivative can be written at that (non-computation) node.
        using BorderDerivatives
            = absl::flat_hash_map< index_t, std::vector< index_t > >;

        ComputationGrid( const Point< dimension >& origin,
            const std::array< index_t, dimension >& cells_number,
            const std::array< double, dimension >& cells_length );
        explicit ComputationGrid( LightRegularGrid< dimension >&& grid );
        ComputationGrid( ComputationGrid&& other ) noexcept;
        ~ComputationGrid() override;

        [[nodiscard]] virtual index_t nb_value_nodes() const;
        // Throws std::out_of_range for a value node that does not exist.
        virtual void set_node_value( index_t value_node, double value );
        // Throws CorvaneException before any node value was set or computed.
        [[nodiscard]] virtual double get_node_value( index_t value_node ) const;
        // The node values must be set (CorvaneException otherwise). False
        // for an inactive cell.
        [[nodiscard]] virtual bool isovalue_goes_through_cell(
            const CellIndices& cell, double isovalue ) const;

        [[nodiscard]] index_t nb_computation_nodes() const;
        [[nodiscard]] index_t nb_active_cells() const;
        [[nodiscard]] bool is_cell_active( const CellIndices& cell ) const;
        [[nodiscard]] std::optional< index_t >
        value_node_from_grid_vertex_indices(
            const VertexIndices& vertex ) const;
        [[nodiscard]] std::optional< index_t >
        computation_node_from_grid_vertex_indices(
            const VertexIndices& vertex ) const;
        // Throw std::out_of_range for a node that does not exist.
        [[nodiscard]] const VertexIndices& grid_vertex_indices_from_value_node(
            index_t value_node ) const;
        [[nodiscard]] const VertexIndices&
        grid_vertex_indices_from_computation_node(
            index_t computation_node ) const;
        [[nodiscard]] const BorderDerivatives&
        border_value_nodes_derivatives() const;
        [[nodiscard]] index_t nb_border_derivatives() const;
        [[nodiscard]] bool node_values_are_set() const;
        // The node-value attribute must exist (CorvaneException otherwise).
        [[nodiscard]] std::string_view node_values_attribute_name() const;

        // Cells are never reactivated. Inactivating cells renumbers the
        // nodes and may inactivate more cells: those left without any
        // computation node. Cells outside the grid are ignored.
        void set_inactive_cells( const CellsSet& cells );
        // Flood fill from the border, stopped by the given cells: every cell
        // reached is inactivated.
        void inactivate_cells_outside_voi( const CellsSet& cells );
        // The last computation node takes the removed node's index.
        void remove_computation_node( const VertexIndices& vertex );
        void remove_all_value_nodes_but_computation_nodes();
        // Creates the 64-bit float attribute (default NaN) if needed and makes
        // it the node-value attribute.
        void set_node_values_attribute_name( std::string_view name );

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };

    namespace internal
    {
        // The D integer steps of a derivative direction: 4 directions in 2D,
        // 13 in 3D. Throws CorvaneException beyond them.
        template < index_t dimension >
        [[nodiscard]] const std::array< int, dimension >& derivative_direction(
            local_index_t direction );
    } // namespace internal
} // namespace quarn
