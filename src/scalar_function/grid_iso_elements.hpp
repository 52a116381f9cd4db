#pragma once

#include <string_view>
#include <vector>

#include <quarn/numerics/scalar_function/computation_grid.hpp>
#include <quarn/numerics/scalar_function/cut_grid.hpp>

#include "iso_elements.hpp"

namespace quarn::internal
{
    // Scans a grid's active cells (on a cut grid, the active duplicates of
    // its cells) for the elements of iso-surfaces. The node values are
    // copied once, for every isovalue asked afterwards.
    template < index_t dimension >
    class GridIsoElements
    {
    public:
        // Throws CorvaneException, naming `operation`, when the grid has no
        // node values.
        GridIsoElements( const ComputationGrid< dimension >& grid,
            std::string_view operation );

        // The elements' vertices (`dimension` per element) in fixed blocks of
        // cells, in cell order whatever the thread count.
        [[nodiscard]] std::vector< std::vector< IsoVertex< dimension > > >
        elements( double isovalue ) const;

    private:
        using CellIndices = typename Grid< dimension >::CellIndices;

        void add_cell_elements( const CellIndices& cell, double isovalue,
            std::vector< IsoVertex< dimension > >& elements ) const;
        void add_cut_cell_elements( const CellIndices& cell, double isovalue,
            std::vector< IsoVertex< dimension > >& elements ) const;
        // The flat index of the corner's grid vertex.
        [[nodiscard]] IsoNode corner_node(
            const CellIndices& cell, local_index_t corner ) const;
        void set_corner_points(
            const CellIndices& cell, IsoCell< dimension >& iso_cell ) const;

        const ComputationGrid< dimension >& grid_;
        const CutGrid< dimension >* cut_grid_;
        bool all_cells_active_;
        std::vector< double > vertex_values_;
        std::array< IsoNode, dimension > vertex_strides_;
        index_t nb_regular_nodes_ { 0 };
    };
} // namespace quarn::internal
