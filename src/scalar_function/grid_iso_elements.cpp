/*
 * Scans every cell of a computation grid for the iso-surface elements at one isovalue. The
 * constructor copies the node values into a flat per-vertex vector and computes vertex strides.
 * elements() then splits the cells into fixed-size blocks and walks each block in parallel. Each
 * cell goes to add_cell_elements, or to add_cut_cell_elements on a cut grid. Both fill an IsoCell
 * with corner nodes, values and points, and pass crossed cells to add_iso_elements. On a cut grid
 * each active duplicate of a cell is marched on its own, with ghost node numbers for extra nodes.
 * Only elements whose centroid lies in that duplicate are kept.
 */
#include "grid_iso_elements.hpp"

#include <algorithm>
#include <cmath>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/parallel_for.hpp>

namespace quarn::internal
{
    namespace
    {
        // Cells per block: enough work per task at 100^3, and fixed, so
        // that the output order does not depend on the thread count.
        constexpr index_t BLOCK_CELLS = 8192;

        // Corners on both sides of the isovalue, none without a value.
        template < index_t dimension >
        [[nodiscard]] bool is_crossed(
            const IsoCell< dimension >& cell, double isovalue )
        {
            // Equality counts as above. With values {0.2, 0.5} and isovalue 0.5 the cell is
            // crossed; with {0.5, 0.5} it is not.
            bool above { false };
            bool below { false };
            for ( const auto value : cell.values )
            {
                // One NaN corner rejects the whole cell, even if the other corners straddle the
                // isovalue.
                if ( std::isnan( value ) )
                {
                    return false;
                }
                above |= value >= isovalue;
                below |= value < isovalue;
            }
            return above && below;
        }

        // Averages one element's vertices, so the pointer must reach at least `dimension`
        // vertices: a triangle in 3D, a segment in 2D.
        template < index_t dimension >
        [[nodiscard]] Point< dimension > centroid(
            const IsoVertex< dimension >* vertices )
        {
            Point< dimension > sum;
            for ( local_index_t v = 0; v < dimension; ++v )
            {
                sum += vertices[v].point;
            }
            return sum / static_cast< double >( dimension );
        }
    } // namespace

    // dynamic_cast gives null for a plain grid, and that null pointer selects the regular path
    // everywhere below. all_cells_active_ lets every per-cell activity lookup be skipped.
    template < index_t dimension >
    GridIsoElements< dimension >::GridIsoElements(
        const ComputationGrid< dimension >& grid, std::string_view operation )
        : grid_( grid )
        , cut_grid_( dynamic_cast< const CutGrid< dimension >* >( &grid ) )
        , all_cells_active_( grid.nb_active_cells() == grid.nb_cells() )
    {
        if ( !grid.node_values_are_set() )
        {
            throw CorvaneException { "[", operation,
                "] No node value has been set or computed on the computation "
                "grid." };
        }
        // The attribute is looked up by the grid's node-values name, once the check above has
        // passed.
        const auto attribute = grid.grid_vertex_attribute_manager()
                                   .template find_attribute< double >(
                                       grid.node_values_attribute_name() );
        // Copied once, so that each isovalue reads a plain vector rather than the attribute.
        vertex_values_.resize( grid.nb_grid_vertices() );
        for ( index_t vertex = 0; vertex < grid.nb_grid_vertices(); ++vertex )
        {
            vertex_values_[vertex] = attribute->value( vertex );
        }
        // Axis 0 varies fastest. With 11 by 6 vertices the strides are {1, 11}, and vertex (3, 2)
        // has flat index 3 + 2 * 11 = 25. corner_node relies on this matching the attribute's
        // vertex indexing.
        IsoNode stride { 1 };
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            vertex_strides_[axis] = stride;
            stride *= grid.nb_vertices_in_direction( axis );
        }
        // The qualified call skips virtual dispatch and takes the base class's count. Value nodes
        // below this count are grid vertices; the others are extra nodes of the cut grid.
        if ( cut_grid_ )
        {
            nb_regular_nodes_
                = cut_grid_->ComputationGrid< dimension >::nb_value_nodes();
        }
    }

    template < index_t dimension >
    std::vector< std::vector< IsoVertex< dimension > > >
    GridIsoElements< dimension >::elements( double isovalue ) const
    {
        const auto nb_cells = grid_.nb_cells();
        // Ceiling division. With 20000 cells this gives 3 blocks: 0 to 8191, 8192 to 16383, and
        // 16384 to 19999.
        const auto nb_blocks = ( nb_cells + BLOCK_CELLS - 1 ) / BLOCK_CELLS;
        std::vector< std::vector< IsoVertex< dimension > > > blocks(
            nb_blocks );
        // Each task writes only blocks[block] and calls only const members, so the tasks share no
        // mutable state.
        parallel_for_blocks( nb_blocks,
            [&]( index_t block )
            {
                const auto first = block * BLOCK_CELLS;
                const auto last = std::min( nb_cells, first + BLOCK_CELLS );
                // Cell indices stepped in flat order (axis 0 fastest)
                // rather than divided out of each flat index.
                auto cell = grid_.cell_indices( first );
                for ( auto flat = first; flat < last; ++flat )
                {
                    if ( cut_grid_ )
                    {
                        add_cut_cell_elements( cell, isovalue, blocks[block] );
                    }
                    else
                    {
                        add_cell_elements( cell, isovalue, blocks[block] );
                    }
                    for ( local_index_t axis = 0; axis < dimension; ++axis )
                    {
                        // Odometer step. With 4 cells along axis 0, cell (3, 1) becomes (0, 2).
                        // The last axis is never reset, so the index after a block's final cell
                        // may be out of range, but it is never used.
                        if ( ++cell[axis] < grid_.nb_cells_in_direction( axis )
                            || axis + 1 == dimension )
                        {
                            break;
                        }
                        cell[axis] = 0;
                    }
                }
            } );
        return blocks;
    }

    template < index_t dimension >
    IsoNode GridIsoElements< dimension >::corner_node(
        const CellIndices& cell, local_index_t corner ) const
    {
        // Bit `axis` of the corner adds one on that axis. Corner 5 (0b101) of cell (2, 3, 4) with
        // strides {1, 11, 66} gives 3 + 33 + 330 = 366.
        IsoNode node { 0 };
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            const auto offset = ( corner >> axis ) & 1u;
            node += ( cell[axis] + offset ) * vertex_strides_[axis];
        }
        return node;
    }

    template < index_t dimension >
    void GridIsoElements< dimension >::set_corner_points(
        const CellIndices& cell, IsoCell< dimension >& iso_cell ) const
    {
        for ( local_index_t corner = 0;
              corner < IsoCell< dimension >::NB_CORNERS; ++corner )
        {
            // Positions are fetched only for crossed cells, because the values alone decide
            // whether a cell is crossed.
            iso_cell.points[corner]
                = grid_.grid_point( grid_.cell_vertex_indices( cell, corner ) );
        }
    }

    template < index_t dimension >
    void GridIsoElements< dimension >::add_cell_elements(
        const CellIndices& cell, double isovalue,
        std::vector< IsoVertex< dimension > >& elements ) const
    {
        IsoCell< dimension > iso_cell;
        for ( local_index_t corner = 0;
              corner < IsoCell< dimension >::NB_CORNERS; ++corner )
        {
            iso_cell.nodes[corner] = corner_node( cell, corner );
            iso_cell.values[corner] = vertex_values_[iso_cell.nodes[corner]];
        }
        // The activity lookup costs more than the values: asked last.
        if ( !is_crossed( iso_cell, isovalue )
            || ( !all_cells_active_ && !grid_.is_cell_active( cell ) ) )
        {
            return;
        }
        set_corner_points( cell, iso_cell );
        add_iso_elements( iso_cell, isovalue, elements );
    }

    template < index_t dimension >
    void GridIsoElements< dimension >::add_cut_cell_elements(
        const CellIndices& cell, double isovalue,
        std::vector< IsoVertex< dimension > >& elements ) const
    {
        // A cell that is inactive as a whole is skipped before its duplicates are queried.
        if ( !all_cells_active_ && !grid_.is_cell_active( cell ) )
        {
            return;
        }
        const auto nb_duplicates = cut_grid_->nb_cell_duplicates( cell );
        // Declared outside the loop, so its storage is reused by every duplicate.
        std::vector< IsoVertex< dimension > > side_elements;
        for ( index_t duplicate = 0; duplicate < nb_duplicates; ++duplicate )
        {
            if ( !cut_grid_->is_cell_duplicate_active( cell, duplicate ) )
            {
                continue;
            }
            IsoCell< dimension > iso_cell;
            bool complete { true };
            for ( local_index_t corner = 0;
                  corner < IsoCell< dimension >::NB_CORNERS; ++corner )
            {
                const auto node
                    = cut_grid_->value_node_from_cell_duplicate_vertex(
                        cell, corner, duplicate );
                // A corner without a value node makes this duplicate unusable. Only this duplicate
                // is skipped, not the whole cell.
                if ( !node )
                {
                    complete = false;
                    break;
                }
                // Numbering regular corners by their flat vertex index gives them the same IsoNode
                // that corner_node gives that vertex in every other cell, so crossings on shared
                // edges get equal keys.
                if ( *node < nb_regular_nodes_ )
                {
                    // A regular node stands at the corner's own vertex.
                    iso_cell.nodes[corner] = corner_node( cell, corner );
                    iso_cell.values[corner]
                        = vertex_values_[iso_cell.nodes[corner]];
                }
                else
                {
                    // The offset keeps ghost numbers apart from flat vertex indices. With 1000
                    // regular nodes, node 1003 becomes GHOST_ISO_NODE + 3.
                    iso_cell.nodes[corner]
                        = GHOST_ISO_NODE + ( *node - nb_regular_nodes_ );
                    iso_cell.values[corner]
                        = cut_grid_->get_node_value( *node );
                }
            }
            if ( !complete || !is_crossed( iso_cell, isovalue ) )
            {
                continue;
            }
            set_corner_points( cell, iso_cell );
            // A lone duplicate covers the whole cell, so its elements need no centroid test.
            if ( nb_duplicates == 1 )
            {
                add_iso_elements( iso_cell, isovalue, elements );
                continue;
            }
            // Each side's function spans the whole cell: keep the part of
            // its surface that lies on its side.
            side_elements.clear();
            add_iso_elements( iso_cell, isovalue, side_elements );
            // Walks the elements `dimension` vertices at a time and keeps an element only if this
            // duplicate is among those containing its centroid.
            for ( std::size_t first = 0; first < side_elements.size();
                  first += dimension )
            {
                const auto holders
                    = cut_grid_->cell_duplicates_containing_point(
                        cell, centroid( &side_elements[first] ) );
                if ( std::find( holders.begin(), holders.end(), duplicate )
                    != holders.end() )
                {
                    elements.insert( elements.end(),
                        side_elements.begin() + first,
                        side_elements.begin() + first + dimension );
                }
            }
        }
    }

    // Only dimensions 2 and 3 are instantiated.
    template class GridIsoElements< 2 >;
    template class GridIsoElements< 3 >;
} // namespace quarn::internal
