#pragma once

#include <array>
#include <memory>
#include <optional>

#include <absl/container/inlined_vector.h>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/basic/common.hpp>
#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/coordinate_system.hpp>
#include <corvane/geometry/point.hpp>

namespace quarn
{
    // An axis-aligned regular grid: topology (cells and vertices indexed by
    // D integers, or by one flat index) and geometry (origin, cell lengths).
    // Local vertex k of a cell is offset by one cell along axis a exactly
    // when bit a of k is 1. Flat indices run fastest along axis 0.
    template < index_t dimension >
    class Grid
    {
    public:
        using CellIndices = std::array< index_t, dimension >;
        using VertexIndices = std::array< index_t, dimension >;
        static constexpr local_index_t NB_CELL_VERTICES = 1u << dimension;
        using CellVertices = std::array< VertexIndices, NB_CELL_VERTICES >;
        using CellsAroundVertex
            = absl::InlinedVector< CellIndices, NB_CELL_VERTICES >;

        Grid( const Point< dimension >& origin,
            const std::array< index_t, dimension >& cells_number,
            const std::array< double, dimension >& cells_length );
        Grid( const Grid& ) = delete;
        Grid& operator=( const Grid& ) = delete;
        Grid( Grid&& ) noexcept;
        Grid& operator=( Grid&& ) noexcept;
        virtual ~Grid();

        // Flat indices, cell and vertex.
        [[nodiscard]] virtual index_t cell_index(
            const CellIndices& cell ) const;
        [[nodiscard]] virtual CellIndices cell_indices( index_t index ) const;
        [[nodiscard]] virtual index_t vertex_index(
            const VertexIndices& vertex ) const;
        [[nodiscard]] virtual VertexIndices vertex_indices(
            index_t index ) const;

        // Counts.
        [[nodiscard]] index_t nb_cells() const;
        [[nodiscard]] index_t nb_cells_in_direction( local_index_t axis ) const;
        [[nodiscard]] index_t nb_grid_vertices() const;
        [[nodiscard]] index_t nb_vertices_in_direction(
            local_index_t axis ) const;

        // Neighbours one step along an axis; empty past the grid's end.
        [[nodiscard]] std::optional< VertexIndices > next_vertex(
            const VertexIndices& vertex, local_index_t axis ) const;
        [[nodiscard]] std::optional< VertexIndices > previous_vertex(
            const VertexIndices& vertex, local_index_t axis ) const;
        [[nodiscard]] std::optional< CellIndices > next_cell(
            const CellIndices& cell, local_index_t axis ) const;
        [[nodiscard]] std::optional< CellIndices > previous_cell(
            const CellIndices& cell, local_index_t axis ) const;

        [[nodiscard]] bool is_vertex_on_border(
            const VertexIndices& vertex ) const;
        [[nodiscard]] bool is_cell_on_border( const CellIndices& cell ) const;

        // The 2^D vertices of a cell in local vertex order.
        [[nodiscard]] CellVertices cell_vertices(
            const CellIndices& cell ) const;
        [[nodiscard]] VertexIndices cell_vertex_indices(
            const CellIndices& cell, local_index_t local_vertex ) const;
        // The local vertex number of one of the cell's vertices; NO_LID for
        // a vertex that is not one of them.
        [[nodiscard]] local_index_t cell_local_vertex(
            const CellIndices& cell, const VertexIndices& vertex ) const;
        // The cells that share the vertex; the k-th of a full list has the
        // vertex as its local vertex 2^D - 1 - k. Cells beyond the border
        // are left out, the others keep that relative order.
        [[nodiscard]] CellsAroundVertex cells_around(
            const VertexIndices& vertex ) const;

        // Geometry.
        [[nodiscard]] const Point< dimension >& origin() const;
        [[nodiscard]] double cell_length_in_direction(
            local_index_t axis ) const;
        // The cell's measure: area in 2D, volume in 3D.
        [[nodiscard]] double cell_size() const;
        [[nodiscard]] Point< dimension > grid_point(
            const VertexIndices& vertex ) const;
        [[nodiscard]] Point< dimension > cell_barycenter(
            const CellIndices& cell ) const;
        [[nodiscard]] BoundingBox< dimension > grid_bounding_box() const;
        // The coordinate system in which cell c spans [c_a, c_a + 1] on axis a.
        [[nodiscard]] const CoordinateSystem< dimension >&
        grid_coordinate_system() const;
        // Points within 1e-9 grid units (fractions of a cell length) of a
        // face count as on it, so that a point computed to lie on a shared
        // face is found in both cells, and one on the grid's boundary is
        // inside.
        [[nodiscard]] bool contains( const Point< dimension >& point ) const;
        // Every cell containing the point, in cell index order: several for
        // a point on a shared face, edge or corner; none outside the grid.
        [[nodiscard]] CellsAroundVertex cells(
            const Point< dimension >& point ) const;
        // The grid vertex nearest to the point, clamped to the grid.
        [[nodiscard]] VertexIndices closest_vertex(
            const Point< dimension >& point ) const;

    private:
        class Impl;
        std::unique_ptr< Impl > impl_;
    };

    extern template class Grid< 2 >;
    extern template class Grid< 3 >;
} // namespace quarn
