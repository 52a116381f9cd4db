/*
 * Builds a mesh of only the active part of a computation grid. The whole grid is first converted
 * to a triangulated surface in 2D or a hybrid solid in 3D. A builder then deletes the elements
 * that cover inactive cells, and then the vertices that only those elements used. The helper
 * assumes the conversion emits per_cell consecutive elements for each cell, in flat cell order.
 */
#include <quarn/numerics/scalar_function/computation_grid_conversion.hpp>

#include <vector>

#include <corvane/mesh/grid_conversion.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>

namespace
{
    // One flag per element: the cell it covers is inactive. Cell i is
    // covered by elements i * per_cell to ( i + 1 ) * per_cell - 1.
    template < quarn::index_t dimension >
    std::vector< bool > inactive_cell_elements(
        const quarn::ComputationGrid< dimension >& grid,
        quarn::index_t per_cell )
    {
        // Every flag starts false, so a grid with no inactive cell deletes nothing.
        std::vector< bool > to_delete( grid.nb_cells() * per_cell, false );
        for ( quarn::index_t cell = 0; cell < grid.nb_cells(); ++cell )
        {
            if ( !grid.is_cell_active( grid.cell_indices( cell ) ) )
            {
                for ( quarn::index_t element = 0; element < per_cell;
                      ++element )
                {
                    to_delete[cell * per_cell + element] = true;
                }
            }
        }
        return to_delete;
    }
} // namespace

namespace quarn::detail
{
    std::unique_ptr< TriangulatedSurface< 2 > >
    convert_computation_grid_to_surface_mesh( const ComputationGrid< 2 >& grid )
    {
        auto surface = convert_grid_into_triangulated_surface( grid );
        auto builder = TriangulatedSurfaceBuilder< 2 >::create( *surface );
        // There are two triangles per cell, so inactive cell 3 flags triangles 6 and 7.
        builder->delete_polygons( inactive_cell_elements( grid, 2 ) );
        // Without this step, vertices that only deleted cells used would stay in the mesh with no
        // element.
        builder->delete_isolated_vertices();
        return surface;
    }

    std::unique_ptr< HybridSolid< 3 > > convert_computation_grid_to_solid_mesh(
        const ComputationGrid< 3 >& grid )
    {
        auto solid = convert_grid_into_hybrid_solid( grid );
        auto builder = HybridSolidBuilder< 3 >::create( *solid );
        // There is one polyhedron per cell, so flag i is cell i.
        builder->delete_polyhedra( inactive_cell_elements( grid, 1 ) );
        builder->delete_isolated_vertices();
        return solid;
    }
} // namespace quarn::detail
