/*
 * Writes a 3D solid mesh as a VTK XML unstructured-grid file. Each polyhedron's type and vertex
 * list is gathered into cell arrays, then handed with the point coordinates and both attribute
 * managers to the shared .vtu writer.
 */
#include <corvane/mesh/io/save_solid_mesh_vtu.hpp>

#include <corvane/mesh/detail/save_unstructured_grid_vtu.hpp>

namespace quarn
{
    void save_solid_mesh_vtu(
        const SolidMesh< 3 >& solid, std::string_view filename )
    {
        detail::UnstructuredGridCells cells;
        for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
        {
            // Cells are added in polyhedron order, so cell c of the file is polyhedron c and lines
            // up with the polyhedron attribute values.
            cells.add_polyhedron(
                solid.polyhedron_type( p ), solid.polyhedron_vertices( p ) );
        }
        detail::save_unstructured_grid_vtu(
            "save_solid_mesh_vtu", filename, solid.nb_vertices(),
            [&solid]( index_t v, local_index_t axis )
            { return solid.point( v ).value( axis ); },
            solid.vertex_attribute_manager(), cells,
            solid.polyhedron_attribute_manager() );
    }
} // namespace quarn
