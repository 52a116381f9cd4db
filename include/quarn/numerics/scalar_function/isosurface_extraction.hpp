#pragma once

#include <memory>
#include <span>
#include <vector>

#include <corvane/mesh/edged_curve.hpp>
#include <corvane/mesh/triangulated_surface.hpp>

#include <quarn/numerics/scalar_function/computation_grid.hpp>

namespace quarn
{
    // The surface f = isovalue (in 2D the line) of the function stored in a
    // grid's node values, the attribute a solver writes, by marching
    // tetrahedra: each active cell is cut into 6 tetrahedra along its
    // diagonal from local vertex 0 to local vertex 7 (in 2D marching
    // triangles, 2 per cell), linear in each. The same diagonals in every
    // cell make neighbours agree on their faces, and simplices have no
    // ambiguous cases, so the result is watertight inside the active cells.
    //
    // - One vertex per grid edge crossed (or per node whose value equals the
    //   isovalue: such values count as above it and give no slivers), numbered
    //   in cell order: the same grid gives the same mesh whatever the thread
    //   count.
    // - Oriented along the gradient: triangle normals (right-hand rule) point
    //   towards larger values; in 2D the larger values lie on the right of
    //   each edge, so a line around a minimum runs counterclockwise.
    // - Inactive cells, and cells with a corner without a value (NaN), give
    //   nothing. An isovalue outside the values gives an empty mesh.
    // - On a CutGrid, each active duplicate of a cell gives the surface of its
    //   own side from its own corner nodes, ghost nodes included, as the
    //   cut-grid evaluation reads them; in a cell with several duplicates an
    //   element is kept by the duplicate whose part of space holds its
    //   centroid. Sides share no vertex, so the surface is cut along the
    //   cuts, to within the size of an element.
    //
    // Throws CorvaneException when the grid has no node values.
    [[nodiscard]] std::unique_ptr< TriangulatedSurface< 3 > >
    extract_isosurface( const ComputationGrid< 3 >& grid, double isovalue );
    // One surface per isovalue, in the order given; the node values are read
    // once.
    [[nodiscard]] std::vector< std::unique_ptr< TriangulatedSurface< 3 > > >
    extract_isosurfaces(
        const ComputationGrid< 3 >& grid, std::span< const double > isovalues );

    [[nodiscard]] std::unique_ptr< EdgedCurve< 2 > > extract_isoline(
        const ComputationGrid< 2 >& grid, double isovalue );
    [[nodiscard]] std::vector< std::unique_ptr< EdgedCurve< 2 > > >
    extract_isolines(
        const ComputationGrid< 2 >& grid, std::span< const double > isovalues );
} // namespace quarn
