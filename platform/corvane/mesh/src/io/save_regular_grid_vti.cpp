#include <corvane/mesh/io/save_regular_grid_vti.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <absl/strings/str_format.h>

#include <corvane/basic/corvane_exception.hpp>

namespace
{
    // Writes every attribute of the manager that is a double or a bool; the
    // others have no natural VTK counterpart and are left out.
    void write_attributes( std::ofstream& file,
        const quarn::AttributeManager& attributes, quarn::index_t nb_elements )
    {
        for ( const auto& name : attributes.attribute_names() )
        {
            const auto type = attributes.attribute_type( name );
            if ( type == typeid( double ).name() )
            {
                const auto values = attributes.find_attribute< double >( name );
                file << "        <DataArray type=\"Float64\" Name=\"" << name
                     << "\" format=\"ascii\">\n";
                for ( quarn::index_t e = 0; e < nb_elements; ++e )
                {
                    // VTK readers take "nan" for missing values.
                    const auto value = values->value( e );
                    file << ( std::isnan( value )
                            ? std::string { "nan" }
                            : absl::StrFormat( "%.17g", value ) )
                         << ( ( e + 1 ) % 8 == 0 ? '\n' : ' ' );
                }
                file << "\n        </DataArray>\n";
            }
            else if ( type == typeid( bool ).name() )
            {
                const auto values = attributes.find_attribute< bool >( name );
                file << "        <DataArray type=\"UInt8\" Name=\"" << name
                     << "\" format=\"ascii\">\n";
                for ( quarn::index_t e = 0; e < nb_elements; ++e )
                {
                    file << ( values->value( e ) ? '1' : '0' )
                         << ( ( e + 1 ) % 32 == 0 ? '\n' : ' ' );
                }
                file << "\n        </DataArray>\n";
            }
        }
    }
} // namespace

namespace quarn
{
    template < index_t dimension >
    void save_regular_grid_vti(
        const LightRegularGrid< dimension >& grid, std::string_view filename )
    {
        const std::filesystem::path path { filename };
        auto partial = path;
        partial += ".partial";
        {
            std::ofstream file { partial };
            if ( !file )
            {
                throw CorvaneException {
                    "[save_regular_grid_vti] Cannot open \"", partial.string(),
                    "\" for writing."
                };
            }
            std::string extent;
            std::string origin;
            std::string spacing;
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                const bool real_axis = axis < dimension;
                absl::StrAppend( &extent, axis == 0 ? "" : " ", "0 ",
                    real_axis ? grid.nb_cells_in_direction( axis ) : 0 );
                absl::StrAppend( &origin, axis == 0 ? "" : " ",
                    absl::StrFormat( "%.17g",
                        real_axis ? grid.origin().value( axis ) : 0. ) );
                absl::StrAppend( &spacing, axis == 0 ? "" : " ",
                    absl::StrFormat( "%.17g",
                        real_axis ? grid.cell_length_in_direction( axis )
                                  : 1. ) );
            }
            file << "<?xml version=\"1.0\"?>\n"
                 << "<VTKFile type=\"ImageData\" version=\"1.0\" "
                    "byte_order=\"LittleEndian\">\n"
                 << "  <ImageData WholeExtent=\"" << extent << "\" Origin=\""
                 << origin << "\" Spacing=\"" << spacing << "\">\n"
                 << "    <Piece Extent=\"" << extent << "\">\n"
                 << "      <PointData>\n";
            write_attributes( file, grid.grid_vertex_attribute_manager(),
                grid.nb_grid_vertices() );
            file << "      </PointData>\n      <CellData>\n";
            write_attributes(
                file, grid.cell_attribute_manager(), grid.nb_cells() );
            file << "      </CellData>\n    </Piece>\n  "
                    "</ImageData>\n</VTKFile>\n";
            file.close();
            if ( !file )
            {
                std::filesystem::remove( partial );
                throw CorvaneException { "[save_regular_grid_vti] Writing \"",
                    partial.string(), "\" failed." };
            }
        }
        std::error_code error;
        std::filesystem::rename( partial, path, error );
        if ( error )
        {
            std::filesystem::remove( partial );
            throw CorvaneException {
                "[save_regular_grid_vti] Cannot move the file to \"",
                path.string(), "\": ", error.message()
            };
        }
    }

    template void save_regular_grid_vti(
        const LightRegularGrid< 2 >&, std::string_view );
    template void save_regular_grid_vti(
        const LightRegularGrid< 3 >&, std::string_view );
} // namespace quarn
