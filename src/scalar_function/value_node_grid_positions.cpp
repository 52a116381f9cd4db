/*
 * Produces, for each value node, its grid-vertex indices laid end to end (dimension entries per
 * node) for the solver's coarse grids. Regular nodes take their own vertex, and ghosts of a cut
 * grid take the vertex they stand at. A union-find over active cells and active cell duplicates
 * then groups the nodes into sheets, and each sheet is shifted along the last axis by its number
 * times the lattice height plus a gap. An empty result means no positions: either ghosts exist on
 * a grid that is not a CutGrid, or two nodes land on one shifted vertex.
 */
#include "value_node_grid_positions.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>

#include <absl/container/flat_hash_set.h>

#include <quarn/numerics/scalar_function/cut_grid.hpp>

namespace
{
    using quarn::CutGrid;
    using quarn::index_t;
    using quarn::local_index_t;
    using quarn::NO_ID;

    // Sheets of a cut grid: the value nodes linked through the corners of
    // active cells and cell duplicates, so that the regular nodes of one
    // side of a cut and the ghosts standing for that side beyond it share
    // a sheet.
    template < index_t dimension >
    std::vector< index_t > value_node_sheets( const CutGrid< dimension >& grid )
    {
        // Union-find over the value nodes: parent[i] == i marks a root, and each node starts
        // alone.
        const auto nb_nodes = grid.nb_value_nodes();
        std::vector< index_t > parent( nb_nodes );
        std::iota( parent.begin(), parent.end(), 0 );
        const auto root = [&]( index_t node )
        {
            while ( parent[node] != node )
            {
                // Path halving: each step re-points the node at its grandparent, which shortens
                // later lookups without recursion.
                parent[node] = parent[parent[node]];
                node = parent[node];
            }
            return node;
        };
        // Joins every corner of one cell that has a value node with the first such corner; corners
        // with no node (an empty optional) are skipped.
        const auto unite_corners = [&]( const auto& node_at_corner )
        {
            std::optional< index_t > first;
            // A cell has 1 << dimension corners: 4 in 2D, 8 in 3D.
            for ( local_index_t corner = 0; corner < ( 1u << dimension );
                  ++corner )
            {
                const auto node = node_at_corner( corner );
                if ( !node )
                {
                    continue;
                }
                if ( first )
                {
                    const auto a = root( *first );
                    const auto b = root( *node );
                    // The lower root always becomes the parent, so every root is the lowest node
                    // of its set; the numbering below relies on this. When a equals b, this writes
                    // parent[a] = a, which changes nothing.
                    parent[std::max( a, b )] = std::min( a, b );
                }
                else
                {
                    first = node;
                }
            }
        };
        for ( index_t index = 0; index < grid.nb_cells(); ++index )
        {
            const auto cell = grid.cell_indices( index );
            if ( !grid.is_cell_active( cell ) )
            {
                continue;
            }
            // An uncut cell joins corners through the regular vertices. A cut cell joins only
            // within each active duplicate, so the two sides of a cut stay in separate sheets
            // unless other cells link them.
            if ( !grid.is_cell_cut( cell ) )
            {
                unite_corners(
                    [&]( local_index_t corner )
                    {
                        return grid.value_node_from_grid_vertex_indices(
                            grid.cell_vertex_indices( cell, corner ) );
                    } );
                continue;
            }
            for ( index_t duplicate = 0;
                  duplicate < grid.nb_cell_duplicates( cell ); ++duplicate )
            {
                if ( grid.is_cell_duplicate_active( cell, duplicate ) )
                {
                    unite_corners(
                        [&]( local_index_t corner )
                        {
                            return grid.value_node_from_cell_duplicate_vertex(
                                cell, corner, duplicate );
                        } );
                }
            }
        }
        // Numbered by their lowest node: the same on every run.
        std::vector< index_t > sheets( nb_nodes );
        std::vector< index_t > sheet_of_root( nb_nodes, NO_ID );
        index_t nb_sheets { 0 };
        // Nodes are scanned in ascending order and roots are the lowest members. So roots 0, 0, 3,
        // 3 give sheets 0, 0, 1, 1.
        for ( index_t node = 0; node < nb_nodes; ++node )
        {
            auto& sheet = sheet_of_root[root( node )];
            if ( sheet == NO_ID )
            {
                sheet = nb_sheets++;
            }
            sheets[node] = sheet;
        }
        return sheets;
    }
} // namespace

namespace quarn::internal
{
    template < index_t dimension >
    std::vector< index_t > value_node_grid_positions(
        const ComputationGrid< dimension >& grid )
    {
        // The qualified call skips any override and gives the count of regular nodes; the plain
        // call also counts the ghosts of a cut grid.
        const auto nb_nodes = grid.nb_value_nodes();
        const auto nb_regular_nodes
            = grid.ComputationGrid< dimension >::nb_value_nodes();
        std::vector< index_t > positions;
        // The size is computed in std::size_t, so the product is not formed in index_t.
        positions.reserve( std::size_t { nb_nodes } * dimension );
        for ( index_t node = 0; node < nb_regular_nodes; ++node )
        {
            const auto& vertex
                = grid.grid_vertex_indices_from_value_node( node );
            positions.insert( positions.end(), vertex.begin(), vertex.end() );
        }
        // Without ghosts no sheet shift is needed, and the regular positions are used as they are.
        if ( nb_nodes == nb_regular_nodes )
        {
            return positions;
        }
        const auto* cut_grid
            = dynamic_cast< const CutGrid< dimension >* >( &grid );
        if ( cut_grid == nullptr )
        {
            // Ghosts can only be placed through a CutGrid; with no CutGrid, the result is no
            // positions rather than a partial list.
            return {};
        }
        for ( auto ghost = nb_regular_nodes; ghost < nb_nodes; ++ghost )
        {
            const auto vertex
                = cut_grid->grid_vertex_indices_from_ghost_node( ghost );
            positions.insert( positions.end(), vertex.begin(), vertex.end() );
        }
        // Apart enough that the first two coarse grids keep the sheets
        // apart; the coarser ones blend them, which their Galerkin products
        // account for.
        constexpr index_t SHEET_GAP = 8;
        const auto last_axis = static_cast< local_index_t >( dimension - 1 );
        // With 20 vertices on the last axis the stride is 28. Sheet 0 then spans 0 to 19 and sheet
        // 1 spans 28 to 47, which leaves 8 empty layers between copies.
        const auto sheet_stride
            = grid.nb_vertices_in_direction( last_axis ) + SHEET_GAP;
        const auto sheets = value_node_sheets( *cut_grid );
        absl::flat_hash_set< std::array< index_t, dimension > > taken;
        taken.reserve( nb_nodes );
        for ( index_t node = 0; node < nb_nodes; ++node )
        {
            std::array< index_t, dimension > position;
            std::copy_n( positions.begin() + std::size_t { node } * dimension,
                dimension, position.begin() );
            position[last_axis] += sheets[node] * sheet_stride;
            // A repeated shifted vertex means two nodes of one sheet share a vertex. The whole
            // result is then dropped.
            if ( !taken.insert( position ).second )
            {
                return {};
            }
            // Only the last-axis entry changes; the other coordinates were already written
            // unshifted above.
            positions[std::size_t { node } * dimension + last_axis]
                = position[last_axis];
        }
        return positions;
    }

    template std::vector< index_t > value_node_grid_positions(
        const ComputationGrid< 2 >& );
    template std::vector< index_t > value_node_grid_positions(
        const ComputationGrid< 3 >& );
} // namespace quarn::internal
