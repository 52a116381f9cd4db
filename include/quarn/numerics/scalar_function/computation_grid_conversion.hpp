#pragma once

#include <memory>

#include <quarn/numerics/scalar_function/computation_grid.hpp>

namespace quarn
{
    template < index_t dimension >
    class TriangulatedSurface;
    template < index_t dimension >
    class HybridSolid;

    namespace detail
    {
        // The active part of the grid as a mesh: two triangles per active
        // cell in 2D, one hexahedron per active cell in 3D, without the
        // vertices only inactive cells used.
        [[nodiscard]] std::unique_ptr< TriangulatedSurface< 2 > >
        convert_computation_grid_to_surface_mesh(
            const ComputationGrid< 2 >& grid );
        [[nodiscard]] std::unique_ptr< HybridSolid< 3 > >
        convert_computation_grid_to_solid_mesh(
            const ComputationGrid< 3 >& grid );

        // Writes the grid's activity and numbering into attributes for
        // inspection: "active_cells" on cells, "value_node_index" and
        // "computation_node_index" on vertices.
        template < index_t dimension >
        void compute_debug_attributes(
            const ComputationGrid< dimension >& grid );
    } // namespace detail
} // namespace quarn
