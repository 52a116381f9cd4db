/*
 * Shared helpers for the VTK XML writers. Each array is written either as ASCII text inside its
 * DataArray element or, when a VtkAppendedData is given, as bytes added to that buffer, with the
 * element only recording their offset. The buffer is emitted once at the end by write. With zlib,
 * each appended array gets a UInt64 block header and 64 KiB compressed blocks; without it, a
 * UInt64 byte count and the raw bytes. file_attributes returns the VTKFile attributes that declare
 * the layout in use.
 */
#include <corvane/mesh/detail/vtk_xml.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include <absl/strings/str_cat.h>
#include <absl/strings/str_format.h>

#if CORVANE_HAS_ZLIB
#include <zlib.h>
#endif

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/parallel_for.hpp>

#include "attribute_kind.hpp"

namespace quarn::detail
{
    namespace
    {
        // %.17g keeps enough digits to read back the same double, so 0.1 prints as
        // 0.10000000000000001.
        std::string number( double value )
        {
            // VTK readers take "nan" for missing values.
            return std::isnan( value ) ? std::string { "nan" }
                                       : absl::StrFormat( "%.17g", value );
        }

        // Binary arrays are copied straight from memory, so the host byte order must match the
        // little-endian order the file declares.
        static_assert( std::endian::native == std::endian::little,
            "binary VTK arrays are declared little-endian" );

        // Uncompressed size of the blocks that are compressed one by one.
        constexpr std::uint64_t BLOCK_SIZE = 1u << 16;

        // Opens an ASCII DataArray element. The name is escaped so quotes or angle brackets in
        // attribute names cannot break the XML.
        void open_array( std::ostream& file, std::string_view type,
            std::string_view name, int components )
        {
            file << "        <DataArray type=\"" << type << "\" Name=\""
                 << xml_escaped( name ) << "\" NumberOfComponents=\""
                 << components << "\" format=\"ascii\">\n";
        }

        // Starts with a newline so the closing tag sits on its own line after the last value.
        void close_array( std::ostream& file )
        {
            file << "\n        </DataArray>\n";
        }

        // The array's element, referring to its bytes in the appended data.
        template < typename Value >
        void write_binary_array( std::ostream& file, VtkAppendedData& appended,
            std::string_view type, std::string_view name, int components,
            const std::vector< Value >& values )
        {
            // offset is where this array's header begins inside the appended buffer, and it is
            // what the element's offset attribute points to.
            const auto offset
                = appended.add( std::as_bytes( std::span { values } ) );
            file << "        <DataArray type=\"" << type << "\"";
            // An unnamed array, such as the Points coordinates, gets no Name attribute at all.
            if ( !name.empty() )
            {
                file << " Name=\"" << xml_escaped( name ) << "\"";
            }
            file << " NumberOfComponents=\"" << components
                 << "\" format=\"appended\" offset=\"" << offset << "\"/>\n";
        }

        // `Stored` is the type written in binary; `write` gives the ASCII
        // text of a value, `store` its binary components.
        template < typename T, typename Stored, typename Write, typename Store >
        void write_array( std::ostream& file,
            const AttributeManager& attributes, std::string_view name,
            std::string_view type, int components, index_t nb, Write write,
            Store store, VtkAppendedData* appended )
        {
            // The attribute is used without a null check, so the caller must have matched T to the
            // attribute's stored type.
            const auto values = attributes.find_attribute< T >( name );
            if ( appended )
            {
                std::vector< Stored > stored;
                // The product is taken in size_t so a large count times three components cannot
                // overflow index_t.
                stored.reserve( std::size_t { nb } * components );
                for ( index_t e = 0; e < nb; ++e )
                {
                    // store appends all of an element's components, so a point adds three doubles
                    // and a scalar adds one.
                    store( values->value( e ), stored );
                }
                write_binary_array(
                    file, *appended, type, name, components, stored );
                return;
            }
            open_array( file, type, name, components );
            for ( index_t e = 0; e < nb; ++e )
            {
                write( values->value( e ) );
                // Eight elements per text line.
                file << ( ( e + 1 ) % 8 == 0 ? '\n' : ' ' );
            }
            close_array( file );
        }

        // Appends the value's raw in-memory bytes. They are little-endian, as the static_assert
        // requires.
        template < typename Value >
        void append_bytes( std::string& data, const Value& value )
        {
            data.append(
                reinterpret_cast< const char* >( &value ), sizeof( Value ) );
        }
    } // namespace

    // Declares 64-bit headers in every build, and adds the zlib compressor only when add actually
    // compresses.
    std::string_view VtkAppendedData::file_attributes()
    {
#if CORVANE_HAS_ZLIB
        return " header_type=\"UInt64\" compressor=\"vtkZLibDataCompressor\"";
#else
        return " header_type=\"UInt64\"";
#endif
    }

    // Returns the byte offset of this array in the buffer. For a 150000-byte array there are
    // (150000+65535)/65536 = 3 blocks, and the last one holds 150000 % 65536 = 18928 bytes.
    std::uint64_t VtkAppendedData::add( std::span< const std::byte > bytes )
    {
        // Taken before anything is appended, so it points at the start of this array's header.
        const std::uint64_t offset = data_.size();
        const std::uint64_t size = bytes.size();
#if CORVANE_HAS_ZLIB
        // Header: number of blocks, block size, size of a partial last block
        // (0 when it is full), then each block's compressed size.
        const std::uint64_t nb_blocks = ( size + BLOCK_SIZE - 1 ) / BLOCK_SIZE;
        // Header order: block count, then nominal block size, then last-block size.
        append_bytes( data_, nb_blocks );
        append_bytes( data_, BLOCK_SIZE );
        // A size that is an exact multiple of 65536 gives 0 here, meaning the last block is full.
        append_bytes( data_, size % BLOCK_SIZE );
        // Blocks are compressed in parallel, then stored in order.
        std::vector< std::vector< Bytef > > blocks( nb_blocks );
        // Compresses one block into its own slot of blocks and returns compressed length over
        // input length. Because each call writes only its own slot, blocks can be compressed in
        // parallel.
        const auto compress_block = [&]( index_t block, int level )
        {
            const auto begin = block * BLOCK_SIZE;
            // Only the last block can be shorter, as in the 18928-byte block of the example above.
            const auto length = std::min( BLOCK_SIZE, size - begin );
            auto& compressed = blocks[block];
            // The buffer is first sized to zlib's worst-case bound, then shrunk to the real length
            // once compression is done.
            compressed.resize( compressBound( length ) );
            auto compressed_length = static_cast< uLongf >( compressed.size() );
            if ( compress2( compressed.data(), &compressed_length,
                     reinterpret_cast< const Bytef* >( bytes.data() + begin ),
                     static_cast< uLong >( length ), level )
                != Z_OK )
            {
                // A failed compression aborts the whole array with an exception rather than
                // leaving a partial header.
                throw CorvaneException {
                    "[VtkAppendedData::add] zlib could not compress an array"
                };
            }
            compressed.resize( compressed_length );
            // A ratio of 0.95, for example, is not below 0.9, so the array would be stored with
            // Z_NO_COMPRESSION.
            return static_cast< double >( compressed_length )
                / static_cast< double >( length );
        };
        // Smooth 64-bit floats hardly compress but cost more to deflate
        // than to print: an array whose first block would not shrink by a
        // tenth is stored in zlib's uncompressed blocks, at copying speed.
        const int level
            = nb_blocks == 0 || compress_block( 0, Z_BEST_SPEED ) < 0.9
            ? Z_BEST_SPEED
            : Z_NO_COMPRESSION;
        // When the level stays at Z_BEST_SPEED, block 0 already holds its result from the probe
        // and is skipped. When the level switched, block 0 is redone uncompressed. An empty array
        // has no blocks, so only its header of 0, 65536 and 0 is written.
        parallel_for_blocks( static_cast< index_t >( nb_blocks ),
            [&]( index_t block )
            {
                if ( block > 0 || level != Z_BEST_SPEED )
                {
                    compress_block( block, level );
                }
            } );
        // All compressed sizes come before any block data, completing the header before the
        // payload.
        for ( const auto& compressed : blocks )
        {
            append_bytes( data_, std::uint64_t { compressed.size() } );
        }
        for ( const auto& compressed : blocks )
        {
            data_.append( reinterpret_cast< const char* >( compressed.data() ),
                compressed.size() );
        }
#else
        // Without zlib, each array is a UInt64 byte count followed by the raw bytes.
        append_bytes( data_, size );
        data_.append( reinterpret_cast< const char* >( bytes.data() ), size );
#endif
        return offset;
    }

    // Writes the whole buffer once, after every array has been added. Offsets returned by add
    // count from the first byte after the underscore.
    void VtkAppendedData::write( std::ostream& file ) const
    {
        file << "  <AppendedData encoding=\"raw\">\n   _";
        file.write(
            data_.data(), static_cast< std::streamsize >( data_.size() ) );
        file << "\n  </AppendedData>\n";
    }

    // Escapes the four characters that could end or corrupt a double-quoted attribute, so a"b
    // becomes a&quot;b. Other characters, including apostrophes, are copied unchanged.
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

    // Always writes three components per point, filling missing axes with zero. A 2D point (1.5,
    // 2) is written as 1.5 2 0.
    void write_vtk_points( std::ostream& file, index_t nb_points,
        local_index_t dimension,
        absl::FunctionRef< double( index_t, local_index_t ) > coordinate,
        VtkAppendedData* appended )
    {
        if ( appended )
        {
            std::vector< double > values;
            // Reserved as nb_points times 3 whatever the dimension, because every point is padded
            // to three values.
            values.reserve( std::size_t { nb_points } * 3 );
            for ( index_t v = 0; v < nb_points; ++v )
            {
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    values.push_back(
                        axis < dimension ? coordinate( v, axis ) : 0. );
                }
            }
            file << "      <Points>\n";
            write_binary_array( file, *appended, "Float64", "", 3, values );
            file << "      </Points>\n";
            return;
        }
        file << "      <Points>\n        <DataArray type=\"Float64\" "
                "NumberOfComponents=\"3\" format=\"ascii\">\n";
        for ( index_t v = 0; v < nb_points; ++v )
        {
            for ( local_index_t axis = 0; axis < 3; ++axis )
            {
                // Padding uses the literal "0" rather than number, while real axes keep full
                // precision.
                file << ( axis < dimension ? number( coordinate( v, axis ) )
                                           : std::string { "0" } )
                     << ( axis == 2 ? '\n' : ' ' );
            }
        }
        file << "        </DataArray>\n      </Points>\n";
    }

    // Writes one array per attribute, in attribute_names order. Names for which attribute_kind
    // gives nothing, and names reported as internal, are skipped, so only supported public
    // attributes reach the file.
    void write_vtk_attributes( std::ostream& file,
        const AttributeManager& attributes, index_t nb_elements,
        VtkAppendedData* appended )
    {
        for ( const auto& name : attributes.attribute_names() )
        {
            const auto kind = attribute_kind( attributes, name );
            if ( !kind || is_internal_attribute( name ) )
            {
                continue;
            }
            // Shared by the point and vector cases; both print three full-precision numbers
            // separated by spaces.
            const auto write_point = [&file]( const Point< 3 >& point )
            {
                file << number( point.value( 0 ) ) << ' '
                     << number( point.value( 1 ) ) << ' '
                     << number( point.value( 2 ) );
            };
            const auto store_point
                = []( const Point< 3 >& point, std::vector< double >& stored )
            {
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    stored.push_back( point.value( axis ) );
                }
            };
            // Generic over the value and the stored vector. A bool pushed into the UInt8 vector
            // becomes 0 or 1.
            const auto store
                = []( auto value, auto& stored ) { stored.push_back( value ); };
            switch ( *kind )
            {
            case AttributeKind::float64:
                write_array< double, double >(
                    file, attributes, name, "Float64", 1, nb_elements,
                    [&file]( double value ) { file << number( value ); }, store,
                    appended );
                break;
            case AttributeKind::int32:
                write_array< int, std::int32_t >(
                    file, attributes, name, "Int32", 1, nb_elements,
                    [&file]( int value ) { file << value; }, store, appended );
                break;
            case AttributeKind::uint32:
                write_array< index_t, std::uint32_t >(
                    file, attributes, name, "UInt32", 1, nb_elements,
                    [&file]( index_t value ) { file << value; }, store,
                    appended );
                break;
            case AttributeKind::boolean:
                write_array< bool, std::uint8_t >(
                    file, attributes, name, "UInt8", 1, nb_elements,
                    [&file]( bool value ) { file << ( value ? '1' : '0' ); },
                    store, appended );
                break;
            // Points and vectors are both written as three-component Float64 arrays, so a reader
            // sees no difference between the two kinds.
            case AttributeKind::point3:
                write_array< Point< 3 >, double >( file, attributes, name,
                    "Float64", 3, nb_elements, write_point, store_point,
                    appended );
                break;
            case AttributeKind::vector3:
                write_array< Vector< 3 >, double >( file, attributes, name,
                    "Float64", 3, nb_elements, write_point, store_point,
                    appended );
                break;
            }
        }
    }

    // Writes an index array as Int64 whatever its source width. The ASCII form puts 16 values per
    // line.
    void write_vtk_indices( std::ostream& file, std::string_view name,
        index_t nb, absl::FunctionRef< std::uint64_t( index_t ) > value,
        VtkAppendedData* appended )
    {
        if ( appended )
        {
            std::vector< std::int64_t > values;
            // Each uint64 value is cast to int64, so only values up to the int64 maximum keep
            // their meaning.
            values.reserve( nb );
            for ( index_t i = 0; i < nb; ++i )
            {
                values.push_back( static_cast< std::int64_t >( value( i ) ) );
            }
            write_binary_array( file, *appended, "Int64", name, 1, values );
            return;
        }
        file << "        <DataArray type=\"Int64\" Name=\"" << name
             << "\" format=\"ascii\">\n";
        for ( index_t i = 0; i < nb; ++i )
        {
            file << value( i ) << ( ( i + 1 ) % 16 == 0 ? '\n' : ' ' );
        }
        file << "\n        </DataArray>\n";
    }

    // Builds the Origin and Spacing attributes of an image file, padded to three axes with origin
    // 0 and spacing 1. A 2D grid at (0, 5) with cell lengths 2 and 0.5 gives Origin="0 5 0"
    // Spacing="2 0.5 1".
    template < index_t dimension >
    std::string vtk_image_placement( const Grid< dimension >& grid )
    {
        std::string origin;
        std::string spacing;
        for ( local_index_t axis = 0; axis < 3; ++axis )
        {
            const bool real_axis = axis < dimension;
            absl::StrAppend( &origin, axis == 0 ? "" : " ",
                absl::StrFormat(
                    "%.17g", real_axis ? grid.origin().value( axis ) : 0. ) );
            absl::StrAppend( &spacing, axis == 0 ? "" : " ",
                absl::StrFormat( "%.17g",
                    real_axis ? grid.cell_length_in_direction( axis ) : 1. ) );
        }
        return absl::StrCat(
            "Origin=\"", origin, "\" Spacing=\"", spacing, "\"" );
    }

    // Only the 2D and 3D grids are compiled.
    template std::string vtk_image_placement( const Grid< 2 >& );
    template std::string vtk_image_placement( const Grid< 3 >& );
} // namespace quarn::detail
