/*
 * Writes a 2D or 3D surface mesh as a VTK XML polydata file. Polygons are flattened into one
 * connectivity array plus running end offsets, then passed with coordinates, vertex and polygon
 * attributes and the binary flag to the shared .vtp writer.
 */
#include <corvane/mesh/io/save_surface_mesh_vtp.hpp>

#include <corvane/mesh/detail/save_polydata_vtp.hpp>

namespace quarn
{
    template < index_t dimension >
    void save_surface_mesh_vtp( const SurfaceMesh< dimension >& surface,
        std::string_view filename, const VtkOutputOptions& options )
    {
        // The block is named "Polys" and starts with empty connectivity and offsets arrays.
        detail::PolyDataCells cells { "Polys", {}, {} };
        for ( index_t p = 0; p < surface.nb_polygons(); ++p )
        {
            for ( const auto vertex : surface.polygon_vertices( p ) )
            {
                cells.connectivity.push_back( vertex );
            }
            // Each offset is the running end of the connectivity array, so a triangle then a quad
            // give offsets 3 and 7.
            cells.offsets.push_back( cells.connectivity.size() );
        }
        detail::save_polydata_vtp(
            "save_surface_mesh_vtp", filename, surface.nb_vertices(), dimension,
            [&surface]( index_t v, local_index_t axis )
            { return surface.point( v ).value( axis ); },
            surface.vertex_attribute_manager(), cells,
            surface.polygon_attribute_manager(), options.binary );
    }

    // Only the 2D and 3D versions are compiled, so other dimensions will not link.
    template void save_surface_mesh_vtp(
        const SurfaceMesh< 2 >&, std::string_view, const VtkOutputOptions& );
    template void save_surface_mesh_vtp(
        const SurfaceMesh< 3 >&, std::string_view, const VtkOutputOptions& );
} // namespace quarn
