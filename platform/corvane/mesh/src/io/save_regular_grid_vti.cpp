/*
 * Saves a regular grid as a VTK XML ImageData file; the overload without options forwards with
 * default options. The requested active scalars name is checked first: it must name a grid-vertex
 * attribute whose type attribute_kind knows, otherwise the save throws before any file is written.
 * The extent always has three axes, then grid-vertex attributes go into PointData and cell
 * attributes into CellData. In binary mode a shared VtkAppendedData block collects the arrays and
 * is written after the ImageData element.
 */
#include <corvane/mesh/io/save_regular_grid_vti.hpp>

#include <optional>
#include <string>

#include <absl/strings/str_cat.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/detail/write_file_atomically.hpp>
#include <corvane/mesh/detail/vtk_xml.hpp>

#include "attribute_kind.hpp"

namespace quarn
{
    template < index_t dimension >
    void save_regular_grid_vti(
        const LightRegularGrid< dimension >& grid, std::string_view filename )
    {
        save_regular_grid_vti( grid, filename, VtkOutputOptions {} );
    }

    template < index_t dimension >
    void save_regular_grid_vti( const LightRegularGrid< dimension >& grid,
        std::string_view filename, const VtkOutputOptions& options )
    {
        const auto& scalars = options.active_scalars;
        // An empty name means no active scalars, and no check is made.
        if ( !scalars.empty()
            && ( !grid.grid_vertex_attribute_manager().attribute_exists(
                     scalars )
                || !detail::attribute_kind(
                    grid.grid_vertex_attribute_manager(), scalars ) ) )
        {
            throw CorvaneException { "[save_regular_grid_vti] No vertex "
                                     "attribute \"",
                scalars, "\" to show as the active scalars" };
        }
        // VTK images are 3D: a 2D grid is one layer thick.
        std::string extent;
        // Each axis contributes "0 n", where n is the cell count; a 2D grid with 4 by 3 cells
        // gives "0 4 0 3 0 0".
        for ( local_index_t axis = 0; axis < 3; ++axis )
        {
            const bool real_axis = axis < dimension;
            absl::StrAppend( &extent, axis == 0 ? "" : " ", "0 ",
                real_axis ? grid.nb_cells_in_direction( axis ) : 0 );
        }
        std::optional< detail::VtkAppendedData > appended;
        if ( options.binary )
        {
            appended.emplace();
        }
        // A null pointer selects the text form for each helper call below.
        auto* binary = appended ? &*appended : nullptr;
        detail::write_file_atomically( "save_regular_grid_vti", filename,
            options.binary,
            [&]( std::ostream& file )
            {
                file << "<?xml version=\"1.0\"?>\n"
                     << "<VTKFile type=\"ImageData\" version=\"1.0\" "
                        "byte_order=\"LittleEndian\""
                     << ( binary ? detail::VtkAppendedData::file_attributes()
                                 : "" )
                     << ">\n"
                     << "  <ImageData WholeExtent=\"" << extent << "\" "
                     << detail::vtk_image_placement( grid ) << ">\n"
                     << "    <Piece Extent=\"" << extent << "\">\n"
                     << "      <PointData";
                // The name is XML-escaped, so quotes or angle brackets in it cannot break the
                // attribute.
                if ( !scalars.empty() )
                {
                    file << " Scalars=\"" << detail::xml_escaped( scalars )
                         << "\"";
                }
                file << ">\n";
                detail::write_vtk_attributes( file,
                    grid.grid_vertex_attribute_manager(),
                    grid.nb_grid_vertices(), binary );
                file << "      </PointData>\n      <CellData>\n";
                detail::write_vtk_attributes( file,
                    grid.cell_attribute_manager(), grid.nb_cells(), binary );
                file << "      </CellData>\n    </Piece>\n  </ImageData>\n";
                // The appended block is written after every array has been added to it.
                if ( binary )
                {
                    binary->write( file );
                }
                file << "</VTKFile>\n";
            } );
    }

    // Both overloads are instantiated for 2D and 3D grids.
    template void save_regular_grid_vti(
        const LightRegularGrid< 2 >&, std::string_view );
    template void save_regular_grid_vti(
        const LightRegularGrid< 3 >&, std::string_view );
    template void save_regular_grid_vti( const LightRegularGrid< 2 >&,
        std::string_view, const VtkOutputOptions& );
    template void save_regular_grid_vti( const LightRegularGrid< 3 >&,
        std::string_view, const VtkOutputOptions& );
} // namespace quarn
