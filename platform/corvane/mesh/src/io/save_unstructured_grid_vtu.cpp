/*
 * Builds and writes the cell arrays of a VTK unstructured grid. add_polyhedron appends each cell's
 * vertices, end offset and type, and save_unstructured_grid_vtu writes everything in one pass
 * through write_file_atomically: header, point data, cell data, points, then the connectivity,
 * offsets and types arrays.
 */
#include <corvane/mesh/detail/save_unstructured_grid_vtu.hpp>

#include <corvane/basic/detail/write_file_atomically.hpp>
#include <corvane/mesh/detail/vtk_xml.hpp>

namespace quarn::detail
{
    namespace
    {
        // Maps a polyhedron kind to the numeric cell type written in the types array. Any kind
        // other than tetrahedron, prism or pyramid gets 12, the same fallback polyhedron_table
        // uses for hexahedra.
        int vtk_cell_type( PolyhedronType type )
        {
            switch ( type )
            {
            case PolyhedronType::tetrahedron:
                return 10;
            case PolyhedronType::prism:
                return 13;
            case PolyhedronType::pyramid:
                return 14;
            default:
                return 12;
            }
        }
    } // namespace

    void UnstructuredGridCells::add_polyhedron(
        PolyhedronType type, const PolyhedronVertices& vertices )
    {
        // Prism vertices are written in the order 0,2,1,3,5,4, which reverses the turn of each
        // triangular end. Vertices (a,b,c,d,e,f) come out as a,c,b,d,f,e, and the list must hold
        // at least six entries.
        if ( type == PolyhedronType::prism )
        {
            for ( const local_index_t v : { 0, 2, 1, 3, 5, 4 } )
            {
                connectivity.push_back( vertices[v] );
            }
        }
        else
        {
            connectivity.insert(
                connectivity.end(), vertices.begin(), vertices.end() );
        }
        // offsets stores the end of each cell in connectivity, so its size is the cell count. A
        // tetrahedron then a prism give offsets 4 and 10.
        offsets.push_back( connectivity.size() );
        types.push_back( type );
    }

    void save_unstructured_grid_vtu( std::string_view operation,
        std::string_view filename, index_t nb_points,
        absl::FunctionRef< double( index_t, local_index_t ) > coordinate,
        const AttributeManager& point_attributes,
        const UnstructuredGridCells& cells,
        const AttributeManager& cell_attributes )
    {
        // The cell count comes from offsets, so add_polyhedron is the only way to keep offsets,
        // types and connectivity consistent.
        const auto nb_cells = static_cast< index_t >( cells.offsets.size() );
        write_file_atomically( operation, filename, false,
            [&]( std::ostream& file )
            {
                file << "<?xml version=\"1.0\"?>\n"
                     << "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" "
                        "byte_order=\"LittleEndian\">\n"
                     << "  <UnstructuredGrid>\n"
                     << "    <Piece NumberOfPoints=\"" << nb_points
                     << "\" NumberOfCells=\"" << nb_cells
                     << "\">\n      <PointData>\n";
                // Point attributes are sized by the vertex count and cell attributes by the cell
                // count, matching NumberOfPoints and NumberOfCells in the Piece header.
                write_vtk_attributes( file, point_attributes, nb_points );
                file << "      </PointData>\n      <CellData>\n";
                write_vtk_attributes( file, cell_attributes, nb_cells );
                file << "      </CellData>\n";
                // Coordinates are always written with three components, as the fixed 3 shows.
                write_vtk_points( file, nb_points, 3, coordinate );
                file << "      <Cells>\n";
                write_vtk_indices( file, "connectivity",
                    static_cast< index_t >( cells.connectivity.size() ),
                    [&cells]( index_t i ) { return cells.connectivity[i]; } );
                write_vtk_indices( file, "offsets", nb_cells,
                    [&cells]( index_t i ) { return cells.offsets[i]; } );
                file << "        <DataArray type=\"UInt8\" Name=\"types\" "
                        "format=\"ascii\">\n";
                // Types are printed 32 per line to keep text lines short.
                for ( index_t c = 0; c < nb_cells; ++c )
                {
                    file << vtk_cell_type( cells.types[c] )
                         << ( ( c + 1 ) % 32 == 0 ? '\n' : ' ' );
                }
                file << "\n        </DataArray>\n      </Cells>\n"
                     << "    </Piece>\n  </UnstructuredGrid>\n</VTKFile>\n";
            } );
    }
} // namespace quarn::detail
