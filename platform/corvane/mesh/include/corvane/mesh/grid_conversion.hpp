#pragma once

#include <memory>

#include <corvane/mesh/grid.hpp>
#include <corvane/mesh/hybrid_solid.hpp>
#include <corvane/mesh/triangulated_surface.hpp>

namespace quarn
{
    // Explicit meshes of a whole regular grid. Mesh vertex i is grid vertex
    // i (flat index order), and the elements follow the cell index order:
    // triangles 2i and 2i + 1 cover cell i, polyhedron i is cell i.
    // Adjacencies are computed. With positive cell lengths the triangles
    // turn counter-clockwise and the hexahedra are positively oriented.
    [[nodiscard]] std::unique_ptr< TriangulatedSurface< 2 > >
    convert_grid_into_triangulated_surface( const Grid< 2 >& grid );

    [[nodiscard]] std::unique_ptr< HybridSolid< 3 > >
    convert_grid_into_hybrid_solid( const Grid< 3 >& grid );
} // namespace quarn
