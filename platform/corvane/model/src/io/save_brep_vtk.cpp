/*
 * Writes a BRep as four VTK XML files, one per component kind: corners, lines and surfaces as
 * PolyData (.vtp) and blocks as an UnstructuredGrid (.vtu). Each file merges all components of its
 * kind into one point list through MergedComponents, shifting each component's local vertex
 * indices by the number of points already added. Every point carries its unique vertex as
 * unique_vertex, NO_ID where there is none, and every cell carries the 0-based position of its
 * component as component_index. save_brep_vtk returns the four file names in the order it writes
 * them.
 */
#include <corvane/model/io/save_brep_vtk.hpp>

#include <corvane/basic/attribute_manager.hpp>
#include <corvane/basic/concatenate.hpp>
#include <corvane/mesh/detail/save_polydata_vtp.hpp>
#include <corvane/mesh/detail/save_unstructured_grid_vtu.hpp>

namespace quarn
{
    namespace
    {
        constexpr auto OPERATION = "save_brep_vtk";

        // The points of every component of one kind, one after the other,
        // with the two data arrays of the files.
        class MergedComponents
        {
        public:
            // Appends the component's mesh vertices; returns the index of
            // the first one in the merged file.
            template < typename Component >
            index_t add_vertices( const BRep& brep, const Component& component )
            {
                const auto& mesh = component.mesh();
                // Offset of this component's vertices in the merged list. Example: after a first
                // component with 5 vertices, vertex 2 of the next one is merged point 7.
                const auto first = static_cast< index_t >( points_.size() );
                for ( index_t v = 0; v < mesh.nb_vertices(); ++v )
                {
                    points_.push_back( mesh.point( v ) );
                    // Kept parallel to points_, so index i of both vectors describes the same
                    // merged point; the value may be NO_ID.
                    unique_vertices_.push_back(
                        brep.unique_vertex( { component.component_id(), v } ) );
                }
                return first;
            }

            // Called once per cell in cell order, so component_indices_ lines up with the cells
            // passed to the saver.
            void add_cell( index_t component_index )
            {
                component_indices_.push_back( component_index );
            }

            [[nodiscard]] index_t nb_points() const
            {
                return static_cast< index_t >( points_.size() );
            }

            [[nodiscard]] double coordinate(
                index_t point, local_index_t axis ) const
            {
                return points_[point].value( axis );
            }

            [[nodiscard]] AttributeManager point_data() const
            {
                return data( "unique_vertex", unique_vertices_ );
            }

            [[nodiscard]] AttributeManager cell_data() const
            {
                return data( "component_index", component_indices_ );
            }

        private:
            // Builds an attribute store sized to values, with one index_t attribute named name and
            // NO_ID as its default, then copies values in order.
            static AttributeManager data(
                std::string_view name, const std::vector< index_t >& values )
            {
                AttributeManager manager;
                manager.resize( static_cast< index_t >( values.size() ) );
                auto attribute
                    = manager.find_or_create_attribute< VariableAttribute,
                        index_t >( name, NO_ID );
                for ( index_t i = 0; i < values.size(); ++i )
                {
                    attribute->set_value( i, values[i] );
                }
                return manager;
            }

            std::vector< Point< 3 > > points_;
            std::vector< index_t > unique_vertices_;
            std::vector< index_t > component_indices_;
        };

        void save_polydata( const MergedComponents& merged,
            const detail::PolyDataCells& cells, const std::string& filename )
        {
            detail::save_polydata_vtp(
                OPERATION, filename, merged.nb_points(), 3,
                [&merged]( index_t point, local_index_t axis )
                { return merged.coordinate( point, axis ); },
                merged.point_data(), cells, merged.cell_data() );
        }

        void save_corners( const BRep& brep, const std::string& filename )
        {
            MergedComponents merged;
            // Each vertex becomes its own one-point cell. offsets hold the running end of
            // connectivity, so three vertices give 1, 2, 3.
            detail::PolyDataCells cells { "Verts", {}, {} };
            index_t index { 0 };
            for ( const auto& corner : brep.corners() )
            {
                const auto first = merged.add_vertices( brep, corner );
                for ( index_t v = 0; v < corner.mesh().nb_vertices(); ++v )
                {
                    cells.connectivity.push_back( first + v );
                    cells.offsets.push_back( cells.connectivity.size() );
                    merged.add_cell( index );
                }
                // Advances once per component, even one with no cells, so it stays equal to the
                // component's position.
                ++index;
            }
            save_polydata( merged, cells, filename );
        }

        void save_lines( const BRep& brep, const std::string& filename )
        {
            MergedComponents merged;
            detail::PolyDataCells cells { "Lines", {}, {} };
            index_t index { 0 };
            for ( const auto& line : brep.lines() )
            {
                const auto first = merged.add_vertices( brep, line );
                const auto& mesh = line.mesh();
                for ( index_t e = 0; e < mesh.nb_edges(); ++e )
                {
                    for ( const auto v : mesh.edge_vertices( e ) )
                    {
                        cells.connectivity.push_back( first + v );
                    }
                    // Each edge adds two entries, so offsets read 2, 4, 6 and so on.
                    cells.offsets.push_back( cells.connectivity.size() );
                    merged.add_cell( index );
                }
                ++index;
            }
            save_polydata( merged, cells, filename );
        }

        void save_surfaces( const BRep& brep, const std::string& filename )
        {
            MergedComponents merged;
            detail::PolyDataCells cells { "Polys", {}, {} };
            index_t index { 0 };
            for ( const auto& surface : brep.surfaces() )
            {
                const auto first = merged.add_vertices( brep, surface );
                const auto& mesh = surface.mesh();
                for ( index_t p = 0; p < mesh.nb_polygons(); ++p )
                {
                    for ( const auto v : mesh.polygon_vertices( p ) )
                    {
                        cells.connectivity.push_back( first + v );
                    }
                    // Polygons may differ in size, so each offset is the connectivity length after
                    // that polygon, e.g. 3 after a triangle, then 7 after a quadrangle.
                    cells.offsets.push_back( cells.connectivity.size() );
                    merged.add_cell( index );
                }
                ++index;
            }
            save_polydata( merged, cells, filename );
        }

        void save_blocks( const BRep& brep, const std::string& filename )
        {
            MergedComponents merged;
            detail::UnstructuredGridCells cells;
            index_t index { 0 };
            for ( const auto& block : brep.blocks() )
            {
                const auto first = merged.add_vertices( brep, block );
                const auto& mesh = block.mesh();
                for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                {
                    // auto takes a copy, so shifting the vertices into merged numbering leaves the
                    // mesh unchanged.
                    auto vertices = mesh.polyhedron_vertices( p );
                    for ( auto& v : vertices )
                    {
                        v += first;
                    }
                    cells.add_polyhedron( mesh.polyhedron_type( p ), vertices );
                    merged.add_cell( index );
                }
                ++index;
            }
            detail::save_unstructured_grid_vtu(
                OPERATION, filename, merged.nb_points(),
                [&merged]( index_t point, local_index_t axis )
                { return merged.coordinate( point, axis ); },
                merged.point_data(), cells, merged.cell_data() );
        }
    } // namespace

    std::vector< std::string > save_brep_vtk(
        const BRep& brep, std::string_view prefix )
    {
        // Names are the prefix plus a fixed suffix; the first three files use .vtp and the blocks
        // file .vtu.
        std::vector< std::string > files { concatenate(
                                               prefix, "_corners.vtp" ),
            concatenate( prefix, "_lines.vtp" ),
            concatenate( prefix, "_surfaces.vtp" ),
            concatenate( prefix, "_blocks.vtu" ) };
        // Files are written in this order, so if a later save throws, the earlier files have
        // already been written.
        save_corners( brep, files[0] );
        save_lines( brep, files[1] );
        save_surfaces( brep, files[2] );
        save_blocks( brep, files[3] );
        return files;
    }
} // namespace quarn
