/*
 * Converts a grid into an explicit mesh: a 2D grid into a triangulated surface with two triangles
 * per cell, and a 3D grid into a hybrid solid with one hexahedron per cell. Mesh vertex v is
 * placed at grid vertex v, so flat grid vertex indices serve directly as mesh vertex indices.
 * Cells are emitted in flat cell order, and adjacencies are computed once, after every cell
 * exists.
 */
#include <corvane/mesh/grid_conversion.hpp>

#include <corvane/mesh/hybrid_solid_builder.hpp>
#include <corvane/mesh/triangulated_surface_builder.hpp>

namespace quarn
{
    namespace
    {
        template < index_t dimension, typename Builder >
        void create_grid_points(
            const Grid< dimension >& grid, Builder& builder )
        {
            // All vertices are created first and then each is given the point of the grid vertex
            // with the same flat index.
            builder.create_vertices( grid.nb_grid_vertices() );
            for ( index_t v = 0; v < grid.nb_grid_vertices(); ++v )
            {
                builder.set_point(
                    v, grid.grid_point( grid.vertex_indices( v ) ) );
            }
        }
    } // namespace

    std::unique_ptr< TriangulatedSurface< 2 > >
    convert_grid_into_triangulated_surface( const Grid< 2 >& grid )
    {
        auto surface = TriangulatedSurface< 2 >::create();
        auto builder = TriangulatedSurfaceBuilder< 2 >::create( *surface );
        create_grid_points( grid, *builder );
        for ( index_t cell = 0; cell < grid.nb_cells(); ++cell )
        {
            // Local vertex k is offset along axis a when bit a of k is set.
            const auto corners
                = grid.cell_vertices( grid.cell_indices( cell ) );
            const auto v0 = grid.vertex_index( corners[0] );
            const auto v1 = grid.vertex_index( corners[1] );
            const auto v2 = grid.vertex_index( corners[2] );
            const auto v3 = grid.vertex_index( corners[3] );
            // Corners 0 1 3 2 go around the cell, so the diagonal from 0 to 3 splits it into (0,
            // 1, 3) and (0, 3, 2), and both keep the cell's turning sense.
            builder->create_triangle( { v0, v1, v3 } );
            builder->create_triangle( { v0, v3, v2 } );
        }
        // Adjacencies are computed once, after every triangle has been created.
        builder->compute_polygon_adjacencies();
        return surface;
    }

    std::unique_ptr< HybridSolid< 3 > > convert_grid_into_hybrid_solid(
        const Grid< 3 >& grid )
    {
        auto solid = HybridSolid< 3 >::create();
        auto builder = HybridSolidBuilder< 3 >::create( *solid );
        create_grid_points( grid, *builder );
        // Each cell becomes one hexahedron, so the exact polyhedron count is reserved.
        builder->reserve_polyhedra( grid.nb_cells() );
        // Grid local vertices in hexahedron order: the bottom face turns
        // through (0 0 0) (1 0 0) (1 1 0) (0 1 0), the top face likewise.
        constexpr std::array< local_index_t, 8 > order { 0, 1, 3, 2, 4, 5, 7,
            6 };
        for ( index_t cell = 0; cell < grid.nb_cells(); ++cell )
        {
            const auto corners
                = grid.cell_vertices( grid.cell_indices( cell ) );
            std::array< index_t, 8 > vertices {};
            for ( local_index_t v = 0; v < 8; ++v )
            {
                // order maps hexahedron vertex v to a grid local vertex; hexahedron vertex 2 is
                // grid local 3, the (1 1 0) corner.
                vertices[v] = grid.vertex_index( corners[order[v]] );
            }
            builder->create_hexahedron( vertices );
        }
        // As in 2D, adjacencies are computed once, after every hexahedron exists.
        builder->compute_polyhedron_adjacencies();
        return solid;
    }
} // namespace quarn
