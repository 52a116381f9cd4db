/*
 * Writes a VTK XML PolyData file with a single Piece: point attributes, cell attributes, the
 * points, then one cell section holding connectivity and offsets. In binary mode a VtkAppendedData
 * block is created and passed to every helper, then written after the PolyData element and before
 * the closing VTKFile tag; in text mode the helpers receive nullptr. The number of cells is taken
 * from the offsets array, which holds one entry per cell.
 */
#include <corvane/mesh/detail/save_polydata_vtp.hpp>

#include <optional>

#include <corvane/basic/detail/write_file_atomically.hpp>
#include <corvane/mesh/detail/vtk_xml.hpp>

namespace quarn::detail
{
    void save_polydata_vtp( std::string_view operation,
        std::string_view filename, index_t nb_points, local_index_t dimension,
        absl::FunctionRef< double( index_t, local_index_t ) > coordinate,
        const AttributeManager& point_attributes, const PolyDataCells& cells,
        const AttributeManager& cell_attributes, bool binary )
    {
        std::optional< VtkAppendedData > appended;
        if ( binary )
        {
            appended.emplace();
        }
        auto* data = appended ? &*appended : nullptr;
        const auto nb_cells = static_cast< index_t >( cells.offsets.size() );
        // Only the section named in cells.section reports the cell count; the other cell kinds are
        // written as zero, for example NumberOfVerts="0" for a Lines file.
        const auto count = [&cells, nb_cells]( std::string_view section )
        { return cells.section == section ? nb_cells : 0; };
        write_file_atomically( operation, filename, binary,
            [&]( std::ostream& file )
            {
                // The appended-data file attributes are added to the root element only in binary
                // mode.
                file << "<?xml version=\"1.0\"?>\n"
                     << "<VTKFile type=\"PolyData\" version=\"1.0\" "
                        "byte_order=\"LittleEndian\""
                     << ( data ? VtkAppendedData::file_attributes() : "" )
                     << ">\n"
                     << "  <PolyData>\n"
                     << "    <Piece NumberOfPoints=\"" << nb_points
                     << "\" NumberOfVerts=\"" << count( "Verts" )
                     << "\" NumberOfLines=\"" << count( "Lines" )
                     << "\" NumberOfStrips=\"0\" NumberOfPolys=\""
                     << count( "Polys" ) << "\">\n      <PointData>\n";
                write_vtk_attributes( file, point_attributes, nb_points, data );
                file << "      </PointData>\n      <CellData>\n";
                write_vtk_attributes( file, cell_attributes, nb_cells, data );
                file << "      </CellData>\n";
                write_vtk_points(
                    file, nb_points, dimension, coordinate, data );
                file << "      <" << cells.section << ">\n";
                write_vtk_indices(
                    file, "connectivity",
                    static_cast< index_t >( cells.connectivity.size() ),
                    [&cells]( index_t i ) { return cells.connectivity[i]; },
                    data );
                write_vtk_indices(
                    file, "offsets", nb_cells,
                    [&cells]( index_t i ) { return cells.offsets[i]; }, data );
                file << "      </" << cells.section << ">\n"
                     << "    </Piece>\n  </PolyData>\n";
                // The appended block can be written only after every array has been added to it,
                // so it comes after the closing PolyData tag.
                if ( data )
                {
                    data->write( file );
                }
                file << "</VTKFile>\n";
            } );
    }
} // namespace quarn::detail
