/*
 * Saves an edged curve as a VTK PolyData file by turning each edge into a Lines cell. connectivity
 * gets the two vertex ids of each edge, and offsets records the running end of connectivity after
 * each edge. The edges (0,1) and (1,2), for example, give connectivity 0 1 1 2 and offsets 2 4.
 * Writing is then delegated to save_polydata_vtp, with a callback that reads point coordinates one
 * axis at a time.
 */
#include <corvane/mesh/io/save_edged_curve_vtp.hpp>

#include <corvane/mesh/detail/save_polydata_vtp.hpp>

namespace quarn
{
    template < index_t dimension >
    void save_edged_curve_vtp( const EdgedCurve< dimension >& curve,
        std::string_view filename, const VtkOutputOptions& options )
    {
        detail::PolyDataCells cells { "Lines", {}, {} };
        for ( index_t e = 0; e < curve.nb_edges(); ++e )
        {
            const auto& vertices = curve.edge_vertices( e );
            cells.connectivity.push_back( vertices[0] );
            cells.connectivity.push_back( vertices[1] );
            // An offset is the index one past the cell's last entry, so it grows by 2 with each
            // edge.
            cells.offsets.push_back( cells.connectivity.size() );
        }
        detail::save_polydata_vtp(
            "save_edged_curve_vtp", filename, curve.nb_vertices(), dimension,
            [&curve]( index_t v, local_index_t axis )
            { return curve.point( v ).value( axis ); },
            curve.vertex_attribute_manager(), cells,
            curve.edge_attribute_manager(), options.binary );
    }

    // Only 2D and 3D curves are instantiated.
    template void save_edged_curve_vtp(
        const EdgedCurve< 2 >&, std::string_view, const VtkOutputOptions& );
    template void save_edged_curve_vtp(
        const EdgedCurve< 3 >&, std::string_view, const VtkOutputOptions& );
} // namespace quarn
