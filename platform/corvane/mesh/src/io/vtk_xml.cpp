#include <corvane/mesh/detail/vtk_xml.hpp>

#include <cmath>

#include <absl/strings/str_format.h>

#include "attribute_kind.hpp"

namespace quarn::detail
{
    namespace
    {
        std::string number( double value )
        {
            // VTK readers take "nan" for missing values.
            return std::isnan( value ) ? std::string { "nan" }
                                       : absl::StrFormat( "%.17g", value );
        }

        void open_array( std::ostream& file, std::string_view type,
            std::string_view name, int components )
        {
            file << "        <DataArray type=\"" << type << "\" Name=\""
                 << xml_escaped( name ) << "\" NumberOfComponents=\""
                 << components << "\" format=\"ascii\">\n";
        }

        void close_array( std::ostream& file )
        {
            file << "\n        </DataArray>\n";
        }

        template < typename T, typename Write >
        void write_array( std::ostream& file,
            const AttributeManager& attributes, std::string_view name,
            std::string_view type, int components, index_t nb, Write write )
        {
            const auto values = attributes.find_attribute< T >( name );
            open_array( file, type, name, components );
            for ( index_t e = 0; e < nb; ++e )
            {
                write( values->value( e ) );
                file << ( ( e + 1 ) % 8 == 0 ? '\n' : ' ' );
            }
            close_array( file );
        }
    } // namespace

    std::string xml_escaped( std::string_view text )
    {
        std::string result;
        for ( const auto c : text )
        {
            switch ( c )
            {
            case '&':
                result += "&amp;";
                break;
            case '<':
                result += "&lt;";
                break;
            case '>':
                result += "&gt;";
                break;
            case '"':
                result += "&quot;";
                break;
            default:
                result += c;
            }
        }
        return result;
    }

    void write_vtk_points( std::ostream& file, index_t nb_points,
        local_index_t dimension,
        absl::FunctionRef< double( index_t, local_index_t ) > coordinate )
    {
        file << "      <Points>\n        <DataArray type=\"Float64\" "
                "NumberOfComponents=\"3\" format=\"ascii\">\n";
        for ( index_t v = 0; v < nb_points; ++v )
        {
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                file << ( axis < dimension ? number( coordinate( v, axis ) )
                                           : std::string { "0" } )
                     << ( axis == 2 ? '\n' : ' ' );
            }
        }
        file << "        </DataArray>\n      </Points>\n";
    }

    void write_vtk_attributes( std::ostream& file,
        const AttributeManager& attributes, index_t nb_elements )
    {
        for ( const auto& name : attributes.attribute_names() )
        {
            const auto kind = attribute_kind( attributes, name );
            if ( !kind || is_internal_attribute( name ) )
            {
                continue;
            }
            const auto write_point = [&file]( const Point< 3 >& point )
            {
                file << number( point.value( 0 ) ) << ' '
                     << number( point.value( 1 ) ) << ' '
                     << number( point.value( 2 ) );
            };
            switch ( *kind )
            {
            case AttributeKind::float64:
                write_array< double >( file, attributes, name, "Float64", 1,
                    nb_elements,
                    [&file]( double value ) { file << number( value ); } );
                break;
            case AttributeKind::int32:
                write_array< int >( file, attributes, name, "Int32", 1,
                    nb_elements, [&file]( int value ) { file << value; } );
                break;
            case AttributeKind::uint32:
                write_array< index_t >( file, attributes, name, "UInt32", 1,
                    nb_elements, [&file]( index_t value ) { file << value; } );
                break;
            case AttributeKind::boolean:
                write_array< bool >( file, attributes, name, "UInt8", 1,
                    nb_elements,
                    [&file]( bool value ) { file << ( value ? '1' : '0' ); } );
                break;
            case AttributeKind::point3:
                write_array< Point< 3 > >( file, attributes, name, "Float64", 3,
                    nb_elements, write_point );
                break;
            case AttributeKind::vector3:
                write_array< Vector< 3 > >( file, attributes, name, "Float64",
                    3, nb_elements, write_point );
                break;
            }
        }
    }

    void write_vtk_indices( std::ostream& file, std::string_view name,
        index_t nb, absl::FunctionRef< std::uint64_t( index_t ) > value )
    {
        file << "        <DataArray type=\"Int64\" Name=\"" << name
             << "\" format=\"ascii\">\n";
        for ( index_t i = 0; i < nb; ++i )
        {
            file << value( i ) << ( ( i + 1 ) % 16 == 0 ? '\n' : ' ' );
        }
        file << "\n        </DataArray>\n";
    }
} // namespace quarn::detail
