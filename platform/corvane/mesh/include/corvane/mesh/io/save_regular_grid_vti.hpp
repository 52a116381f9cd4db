#pragma once

#include <string_view>

#include <corvane/mesh/io/vtk_output_options.hpp>
#include <corvane/mesh/light_regular_grid.hpp>

namespace quarn
{
    // Writes the grid as a VTK image (.vti) with its vertex and cell
    // attributes of the types VTK can show, for viewing in ParaView. The file
    // appears complete or not at all: it is written aside, then renamed.
    // Throws CorvaneException when the file cannot be written.
    template < index_t dimension >
    void save_regular_grid_vti(
        const LightRegularGrid< dimension >& grid, std::string_view filename );

    // The same, binary or ASCII and with the given active scalars, which
    // must name a vertex attribute of a type VTK can show (CorvaneException
    // otherwise).
    template < index_t dimension >
    void save_regular_grid_vti( const LightRegularGrid< dimension >& grid,
        std::string_view filename, const VtkOutputOptions& options );
} // namespace quarn
