#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <quarn/numerics/scalar_function/computation_grid.hpp>

namespace quarn
{
    // A computation grid whose cells may be cut, the function being free to
    // jump across a cut. A cut cell is seen as overlapping copies, its cell
    // duplicates, one per side; where a duplicate needs a value at a corner
    // whose regular node lies on another side, an extra variable, a ghost
    // node, carries it. Ghost node k has value node id R + k, R being the
    // current number of regular value nodes.
    //
    // A derived class describes the cut geometry through the eight abstract
    // queries below. Order of use: set up the computation grid (inactive
    // cells, nodes), then set_nb_ghost_nodes and
    // compute_ghost_nodes_derivatives, then build the solver. The derivative
    // map is a snapshot: recompute it after any change of the nodes or cuts.
    template < index_t dimension >
    class CutGrid : public ComputationGrid< dimension >
    {
    public:
        using CellIndices = typename ComputationGrid< dimension >::CellIndices;
        using VertexIndices =
            typename ComputationGrid< dimension >::VertexIndices;
        using Direction = std::array< int, dimension >;
        // Ghost value node id -> derivative directions, in increasing order,
        // along which its curvature equation can be written.
        using GhostNodesDerivatives
            = absl::flat_hash_map< index_t, std::vector< index_t > >;
        using CellDuplicates = absl::InlinedVector< index_t, 2 >;

        CutGrid( const CutGrid& ) = delete;
        CutGrid& operator=( const CutGrid& ) = delete;
        ~CutGrid() override;

        // Regular value nodes plus ghost nodes.
        [[nodiscard]] index_t nb_value_nodes() const override;
        // Ghost ids beyond the ghost count throw CorvaneException.
        void set_node_value( index_t value_node, double value ) override;
        [[nodiscard]] double get_node_value(
            index_t value_node ) const override;
        // True when some duplicate of the (active) cell passes the
        // duplicate test.
        [[nodiscard]] bool isovalue_goes_through_cell(
            const CellIndices& cell, double isovalue ) const override;
        // False for an inactive duplicate or as soon as a corner carries no
        // node.
        [[nodiscard]] bool isovalue_goes_through_cell_duplicate(
            const CellIndices& cell, index_t duplicate, double isovalue ) const;

        // New ghosts start at 0; the derivative map is left as it is.
        void set_nb_ghost_nodes( index_t nb_ghost_nodes );
        [[nodiscard]] const GhostNodesDerivatives&
        ghost_nodes_derivatives() const;
        // Keeps, for every ghost node, the directions along which both
        // stencil neighbours exist in the duplicates holding the ghost.
        void compute_ghost_nodes_derivatives();
        // Distance 0, 1, 2: the node one step backwards along the direction,
        // the ghost itself, the node one step forwards, the neighbours being
        // taken in the duplicate of the cell between them that holds the
        // ghost. Empty whenever one of them is missing; never throws.
        [[nodiscard]] std::optional< index_t >
        value_node_surrounding_ghost_node_id( index_t ghost,
            const Direction& direction, local_index_t distance ) const;

        // The cut geometry. Cells passed to these queries may lie one past
        // the last cell along an axis (stencils of upper border vertices, and
        // the cell whose lowest vertex is a given vertex): they must answer.
        // The solver asks them from several threads at once: they must not
        // change shared state.

        // False when the regular nodes of the cell's vertices apply.
        [[nodiscard]] virtual bool is_cell_cut(
            const CellIndices& cell ) const = 0;
        [[nodiscard]] virtual index_t nb_cell_duplicates(
            const CellIndices& cell ) const = 0;
        // An inactive duplicate holds no function value.
        [[nodiscard]] virtual bool is_cell_duplicate_active(
            const CellIndices& cell, index_t duplicate ) const = 0;
        // The regular or ghost value node at that corner of the duplicate;
        // empty when the corner carries none.
        [[nodiscard]] virtual std::optional< index_t >
        value_node_from_cell_duplicate_vertex( const CellIndices& cell,
            local_index_t local_vertex, index_t duplicate ) const = 0;
        // The duplicate on whose side the regular node of that corner lies.
        [[nodiscard]] virtual index_t cell_duplicate_from_cell_vertex(
            const CellIndices& cell, local_index_t local_vertex ) const = 0;
        // The duplicates whose part of space holds the point, the preferred
        // one first; possibly none.
        [[nodiscard]] virtual CellDuplicates cell_duplicates_containing_point(
            const CellIndices& cell,
            const Point< dimension >& point ) const = 0;
        // Asked for ghost ids R to R + G - 1.
        [[nodiscard]] virtual VertexIndices grid_vertex_indices_from_ghost_node(
            index_t ghost ) const = 0;
        // The duplicate of the cell (one of whose corners is the ghost's
        // vertex) in which the ghost stands for that corner; empty if none.
        [[nodiscard]] virtual std::optional< index_t >
        cell_duplicate_from_ghost_node(
            index_t ghost, const CellIndices& cell ) const = 0;

    protected:
        CutGrid( const Point< dimension >& origin,
            const std::array< index_t, dimension >& cells_number,
            const std::array< double, dimension >& cells_length );
        explicit CutGrid( ComputationGrid< dimension >&& grid );
        CutGrid( CutGrid&& other ) noexcept;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };
} // namespace quarn
