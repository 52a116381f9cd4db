#include <corvane/mesh/io/save_regular_grid_vti.hpp>

#include <string>

#include <absl/strings/str_cat.h>
#include <absl/strings/str_format.h>

#include <corvane/basic/detail/write_file_atomically.hpp>
#include <corvane/mesh/detail/vtk_xml.hpp>

namespace quarn
{
    template < index_t dimension >
    void save_regular_grid_vti(
        const LightRegularGrid< dimension >& grid, std::string_view filename )
    {
        // VTK images are 3D: a 2D grid is one layer thick.
        std::string extent;
        std::string origin;
        std::string spacing;
        for ( local_index_t axis = 0; axis < 3; ++axis )
        {
            const bool real_axis = axis < dimension;
            absl::StrAppend( &extent, axis == 0 ? "" : " ", "0 ",
                real_axis ? grid.nb_cells_in_direction( axis ) : 0 );
            absl::StrAppend( &origin, axis == 0 ? "" : " ",
                absl::StrFormat(
                    "%.17g", real_axis ? grid.origin().value( axis ) : 0. ) );
            absl::StrAppend( &spacing, axis == 0 ? "" : " ",
                absl::StrFormat( "%.17g",
                    real_axis ? grid.cell_length_in_direction( axis ) : 1. ) );
        }
        detail::write_file_atomically( "save_regular_grid_vti", filename, false,
            [&]( std::ostream& file )
            {
                file << "<?xml version=\"1.0\"?>\n"
                     << "<VTKFile type=\"ImageData\" version=\"1.0\" "
                        "byte_order=\"LittleEndian\">\n"
                     << "  <ImageData WholeExtent=\"" << extent
                     << "\" Origin=\"" << origin << "\" Spacing=\"" << spacing
                     << "\">\n"
                     << "    <Piece Extent=\"" << extent << "\">\n"
                     << "      <PointData>\n";
                detail::write_vtk_attributes( file,
                    grid.grid_vertex_attribute_manager(),
                    grid.nb_grid_vertices() );
                file << "      </PointData>\n      <CellData>\n";
                detail::write_vtk_attributes(
                    file, grid.cell_attribute_manager(), grid.nb_cells() );
                file << "      </CellData>\n    </Piece>\n  </ImageData>\n"
                        "</VTKFile>\n";
            } );
    }

    template void save_regular_grid_vti(
        const LightRegularGrid< 2 >&, std::string_view );
    template void save_regular_grid_vti(
        const LightRegularGrid< 3 >&, std::string_view );
} // namespace quarn
