#include <corvane/mesh/io/save_solid_mesh_vtu.hpp>

#include <vector>

#include "vtk_xml.hpp"
#include "write_file_atomically.hpp"

namespace quarn
{
    void save_solid_mesh_vtu(
        const SolidMesh< 3 >& solid, std::string_view filename )
    {
        // VTK numbers hexahedron vertices like the solid does: no reordering.
        std::vector< std::uint64_t > connectivity;
        std::vector< std::uint64_t > offsets;
        for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
        {
            for ( const auto vertex : solid.polyhedron_vertices( p ) )
            {
                connectivity.push_back( vertex );
            }
            offsets.push_back( connectivity.size() );
        }
        detail::write_file_atomically( "save_solid_mesh_vtu", filename, false,
            [&]( std::ostream& file )
            {
                file << "<?xml version=\"1.0\"?>\n"
                     << "<VTKFile type=\"UnstructuredGrid\" version=\"1.0\" "
                        "byte_order=\"LittleEndian\">\n"
                     << "  <UnstructuredGrid>\n"
                     << "    <Piece NumberOfPoints=\"" << solid.nb_vertices()
                     << "\" NumberOfCells=\"" << solid.nb_polyhedra()
                     << "\">\n      <PointData>\n";
                detail::write_vtk_attributes( file,
                    solid.vertex_attribute_manager(), solid.nb_vertices() );
                file << "      </PointData>\n      <CellData>\n";
                detail::write_vtk_attributes( file,
                    solid.polyhedron_attribute_manager(),
                    solid.nb_polyhedra() );
                file << "      </CellData>\n";
                detail::write_vtk_points( file, solid.nb_vertices(), 3,
                    [&solid]( index_t v, local_index_t axis )
                    { return solid.point( v ).value( axis ); } );
                file << "      <Cells>\n";
                detail::write_vtk_indices( file, "connectivity",
                    static_cast< index_t >( connectivity.size() ),
                    [&connectivity]( index_t i ) { return connectivity[i]; } );
                detail::write_vtk_indices( file, "offsets",
                    static_cast< index_t >( offsets.size() ),
                    [&offsets]( index_t i ) { return offsets[i]; } );
                file << "        <DataArray type=\"UInt8\" Name=\"types\" "
                        "format=\"ascii\">\n";
                for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
                {
                    // VTK_TETRA and VTK_HEXAHEDRON.
                    file << ( solid.polyhedron_type( p )
                                == PolyhedronType::tetrahedron
                            ? 10
                            : 12 )
                         << ( ( p + 1 ) % 32 == 0 ? '\n' : ' ' );
                }
                file << "\n        </DataArray>\n      </Cells>\n"
                     << "    </Piece>\n  </UnstructuredGrid>\n</VTKFile>\n";
            } );
    }
} // namespace quarn
