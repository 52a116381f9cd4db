/*
 * Picks the origin, per-axis cell counts and cell lengths of a regular grid that covers a bounding
 * box plus a margin, for 2D and 3D. It first fixes one cell length, taken from the options or
 * derived from the box's longest side. Each axis then gets enough cells to span its extent plus
 * the margin. An optional round-up makes the counts multiples of a power of two, and the origin is
 * chosen last to centre the grid on the box. The node count is checked against max_vertices after
 * each step that can grow it.
 */
#include "implicit_grid.hpp"

#include <algorithm>
#include <cmath>

#include <corvane/basic/concatenate.hpp>

namespace quarn::apps
{
    template < index_t dimension >
    ImplicitGrid< dimension > choose_implicit_grid(
        const ImplicitOptions& options, const BoundingBox< dimension >& box,
        double max_vertices, index_t coarsest_cells )
    {
        std::array< double, dimension > extents;
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            extents[axis] = box.max().value( axis ) - box.min().value( axis );
        }
        const auto longest
            = *std::max_element( extents.begin(), extents.end() );
        // A zero longest side would make the default cell length zero. A given cell size still
        // works, and each axis then gets the 2-cell minimum.
        if ( longest <= 0. && !options.cell_size )
        {
            throw InputError {
                "all value points are at the same position: give --cell-size "
                "to choose the grid"
            };
        }
        // Example: longest side 10, margin 0.05 and the 3D default of 64 cells give 10 × 1.1 / 64
        // = 0.171875.
        const double cell_length
            = options.cell_size.value_or( longest * ( 1. + 2. * options.margin )
                / options.cells.value_or( dimension == 3 ? 64 : 256 ) );
        const auto check_size = [&]( double nb_vertices )
        {
            if ( nb_vertices > max_vertices )
            {
                throw InputError { concatenate( "a grid of cells ", cell_length,
                    " long over the data would have more than ", max_vertices,
                    " nodes: choose fewer cells" ) };
            }
        };
        ImplicitGrid< dimension > grid;
        double nb_vertices { 1. };
        // With that length, an axis of extent 10 needs ceil(11 / 0.171875) = 64 cells, and one of
        // extent 5 needs ceil(6 / 0.171875) = 35.
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            // Checked as it grows, before a count could overflow.
            const double cells = std::max( 2.,
                std::ceil( ( extents[axis] + 2. * options.margin * longest )
                    / cell_length ) );
            nb_vertices *= cells + 1;
            check_size( nb_vertices );
            grid.cells[axis] = static_cast< index_t >( cells );
            grid.lengths[axis] = cell_length;
        }
        if ( coarsest_cells > 0 )
        {
            index_t multiple { 1 };
            const auto most
                = *std::max_element( grid.cells.begin(), grid.cells.end() );
            // With 64 cells and coarsest_cells 8, the multiple doubles to 8. The count of 35 above
            // then rounds up to 40.
            while ( most > multiple * coarsest_cells )
            {
                multiple *= 2;
            }
            nb_vertices = 1.;
            for ( auto& cells : grid.cells )
            {
                cells = ( cells + multiple - 1 ) / multiple * multiple;
                nb_vertices *= cells + 1.;
            }
            check_size( nb_vertices );
        }
        // Centring spreads the extra length evenly on both sides: 64 × 0.171875 = 11 spans the
        // extent of 10 plus 0.5 on each side.
        for ( local_index_t axis = 0; axis < dimension; ++axis )
        {
            const double center
                = 0.5 * ( box.min().value( axis ) + box.max().value( axis ) );
            grid.origin[axis] = center - 0.5 * grid.cells[axis] * cell_length;
        }
        return grid;
    }

    template ImplicitGrid< 2 > choose_implicit_grid(
        const ImplicitOptions&, const BoundingBox< 2 >&, double, index_t );
    template ImplicitGrid< 3 > choose_implicit_grid(
        const ImplicitOptions&, const BoundingBox< 3 >&, double, index_t );
} // namespace quarn::apps
