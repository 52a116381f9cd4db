/*
 * Saves a three-dimensional hybrid solid to a little-endian binary file and loads it back.
 * ByteWriter builds the whole file in memory, and the buffer is then written in one
 * write_file_atomically call. The loader reads the entire file, checks the magic, minimum size,
 * version and a CRC-32 over everything except the last four bytes, then parses through a
 * bounds-checked ByteReader. It rebuilds the solid through HybridSolidBuilder. Both sides walk the
 * sections in the same order, points, kinds, vertices, adjacencies, vertex attributes and then
 * polyhedron attributes, so any change to one order must be made to the other. Every parse failure
 * throws CorvaneException naming the file.
 */
#include <corvane/mesh/io/hybrid_solid_file.hpp>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/detail/crc32.hpp>
#include <corvane/basic/detail/write_file_atomically.hpp>
#include <corvane/mesh/hybrid_solid_builder.hpp>

#include "../polyhedron_tables.hpp"
#include "attribute_kind.hpp"

namespace quarn
{
    namespace
    {
        // Layout, all little-endian: magic, version, vertex and polyhedron
        // counts, points (3 float64 each), polyhedron kinds (1 byte each),
        // polyhedron vertices and facet adjacencies (uint32 each, NO_ID for
        // none), vertex then polyhedron attributes, and a CRC-32 of
        // everything before it.
        constexpr std::array< char, 8 > MAGIC { 'C', 'V', 'H', 'S', 'O', '3',
            'D', '\0' };
        // A file whose version differs from this one is rejected on load.
        constexpr std::uint32_t VERSION { 1 };
        // Magic (8) plus version and the two counts (4 each) gives 20 bytes; with the 4-byte
        // checksum, no valid file is shorter than 24 bytes.
        constexpr std::size_t HEADER_SIZE { 8 + 4 + 4 + 4 };

        // Appends values to a growing byte buffer, least significant byte first, whatever the host
        // byte order.
        class ByteWriter
        {
        public:
            void u8( std::uint8_t value )
            {
                bytes_.push_back( value );
            }
            void u32( std::uint32_t value )
            {
                // For example, 0x11223344 is appended as 44 33 22 11.
                for ( int shift = 0; shift < 32; shift += 8 )
                {
                    bytes_.push_back(
                        static_cast< std::uint8_t >( value >> shift ) );
                }
            }
            void u64( std::uint64_t value )
            {
                for ( int shift = 0; shift < 64; shift += 8 )
                {
                    bytes_.push_back(
                        static_cast< std::uint8_t >( value >> shift ) );
                }
            }
            void f64( double value )
            {
                // The double's exact bit pattern is stored, so values read back bit for bit.
                u64( std::bit_cast< std::uint64_t >( value ) );
            }
            void point( const Point< 3 >& point )
            {
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    f64( point.value( axis ) );
                }
            }
            // Strings are stored as a 32-bit length followed by the raw characters, with no
            // terminator.
            void text( std::string_view value )
            {
                u32( static_cast< std::uint32_t >( value.size() ) );
                bytes_.insert( bytes_.end(), value.begin(), value.end() );
            }
            // The buffer is exposed mutably so that the magic can be inserted and the checksum
            // computed over it directly.
            [[nodiscard]] std::vector< std::uint8_t >& bytes()
            {
                return bytes_;
            }

        private:
            std::vector< std::uint8_t > bytes_;
        };

        // Reads little-endian values from a borrowed buffer, stopping at end_ rather than at the
        // buffer's size, so the trailing checksum is never parsed as data; the vector must outlive
        // the reader.
        class ByteReader
        {
        public:
            ByteReader( const std::vector< std::uint8_t >& bytes,
                std::size_t end, std::string_view filename )
                : bytes_( bytes )
                , end_ { end }
                , filename_ { filename }
            {
            }

            // Fails unless `count` items of `size` bytes are still there, so
            // that a corrupt count never drives a huge allocation.
            void require( std::uint64_t count, std::uint64_t size ) const
            {
                // Dividing instead of multiplying avoids overflow: with 10 bytes left and size 4,
                // a count of 2 passes and a count of 3 fails. A size of zero always passes.
                if ( size != 0 && count > ( end_ - position_ ) / size )
                {
                    fail( "is truncated or its counts are corrupt" );
                }
            }
            std::uint8_t u8()
            {
                require( 1, 1 );
                return bytes_[position_++];
            }
            std::uint32_t u32()
            {
                require( 1, 4 );
                std::uint32_t value { 0 };
                for ( int i = 0; i < 4; ++i )
                {
                    value |= static_cast< std::uint32_t >( bytes_[position_++] )
                        << ( 8 * i );
                }
                return value;
            }
            double f64()
            {
                require( 1, 8 );
                std::uint64_t value { 0 };
                for ( int i = 0; i < 8; ++i )
                {
                    value |= static_cast< std::uint64_t >( bytes_[position_++] )
                        << ( 8 * i );
                }
                return std::bit_cast< double >( value );
            }
            Point< 3 > point()
            {
                Point< 3 > result;
                for ( local_index_t axis = 0; axis < 3; ++axis )
                {
                    result.set_value( axis, f64() );
                }
                return result;
            }
            std::string text()
            {
                const auto size = u32();
                // The length is checked before the string is built, so an oversized length fails
                // instead of reading past end_.
                require( size, 1 );
                std::string result( bytes_.begin() + position_,
                    bytes_.begin() + position_ + size );
                position_ += size;
                return result;
            }
            [[nodiscard]] bool at_end() const
            {
                return position_ == end_;
            }
            // fail never returns, so callers can treat any code after a failed check as
            // unreachable.
            [[noreturn]] void fail( std::string_view what ) const
            {
                throw CorvaneException { "[load_hybrid_solid] File \"",
                    filename_, "\" ", what, "." };
            }

        private:
            const std::vector< std::uint8_t >& bytes_;
            std::size_t position_ { 0 };
            // end_ is the logical end of readable data; position_ starts at zero.
            std::size_t end_;
            std::string_view filename_;
        };

        // Writes the attribute's default value first, then one value for each element 0 to nb - 1;
        // read_values expects exactly this order.
        template < typename T, typename Write >
        void write_values( ByteWriter& writer, const AttributeManager& manager,
            std::string_view name, index_t nb, Write write )
        {
            const auto attribute = manager.find_attribute< T >( name );
            write( attribute->default_value() );
            for ( index_t e = 0; e < nb; ++e )
            {
                write( attribute->value( e ) );
            }
        }

        void write_attributes(
            ByteWriter& writer, const AttributeManager& manager, index_t nb )
        {
            // Names are collected first so that the entry count can be written before the entries,
            // and skipped names are not counted.
            std::vector< std::pair< std::string, detail::AttributeKind > >
                written;
            for ( const auto& name : manager.attribute_names() )
            {
                const auto kind = detail::attribute_kind( manager, name );
                // Attributes with a type that attribute_kind does not know, and names the mesh
                // keeps for itself, are left out of the file.
                if ( kind && !detail::is_internal_attribute( name ) )
                {
                    written.emplace_back( name, *kind );
                }
            }
            writer.u32( static_cast< std::uint32_t >( written.size() ) );
            for ( const auto& [name, kind] : written )
            {
                writer.text( name );
                writer.u8( static_cast< std::uint8_t >( kind ) );
                const auto& properties
                    = manager.find_generic_attribute( name )->properties();
                // Properties are packed as bits 1, 2 and 4; an assignable, transferable attribute
                // that is not interpolable is stored as 5.
                writer.u8( ( properties.assignable ? 1 : 0 )
                    | ( properties.interpolable ? 2 : 0 )
                    | ( properties.transferable ? 4 : 0 ) );
                switch ( kind )
                {
                case detail::AttributeKind::float64:
                    write_values< double >( writer, manager, name, nb,
                        [&writer]( double value ) { writer.f64( value ); } );
                    break;
                case detail::AttributeKind::int32:
                    write_values< int >( writer, manager, name, nb,
                        [&writer]( int value ) {
                            // A negative int is stored as its unsigned 32-bit pattern, and the
                            // reader casts it back to int.
                            writer.u32( static_cast< std::uint32_t >( value ) );
                        } );
                    break;
                case detail::AttributeKind::uint32:
                    write_values< index_t >( writer, manager, name, nb,
                        [&writer]( index_t value ) { writer.u32( value ); } );
                    break;
                case detail::AttributeKind::boolean:
                    write_values< bool >( writer, manager, name, nb,
                        [&writer]( bool value )
                        { writer.u8( value ? 1 : 0 ); } );
                    break;
                case detail::AttributeKind::point3:
                    write_values< Point< 3 > >( writer, manager, name, nb,
                        [&writer]( const Point< 3 >& value )
                        { writer.point( value ); } );
                    break;
                case detail::AttributeKind::vector3:
                    write_values< Vector< 3 > >( writer, manager, name, nb,
                        [&writer]( const Vector< 3 >& value )
                        { writer.point( value ); } );
                    break;
                }
            }
        }

        template < typename T, typename Read >
        void read_values( ByteReader& reader, AttributeManager& manager,
            const std::string& name, AttributeProperties properties, index_t nb,
            std::uint64_t size, Read read )
        {
            // The default value plus nb values must still be present; the count is widened to 64
            // bits so that nb + 1 cannot wrap. For example, 100 float64 values need 101 × 8 = 808
            // bytes left.
            reader.require( std::uint64_t { nb } + 1, size );
            // The first value read becomes the default of a newly created VariableAttribute; the
            // remaining values are then set per element.
            auto attribute
                = manager.find_or_create_attribute< VariableAttribute, T >(
                    name, read(), properties );
            for ( index_t e = 0; e < nb; ++e )
            {
                attribute->set_value( e, read() );
            }
        }

        void read_attributes(
            ByteReader& reader, AttributeManager& manager, index_t nb )
        {
            const auto count = reader.u32();
            for ( std::uint32_t a = 0; a < count; ++a )
            {
                const auto name = reader.text();
                const auto kind = reader.u8();
                const auto flags = reader.u8();
                // A name that clashes with an internal attribute or one that already exists is
                // rejected, and this includes a name repeated within the same file, since its
                // first entry has already created it.
                if ( detail::is_internal_attribute( name )
                    || manager.attribute_exists( name ) )
                {
                    reader.fail( "holds an unexpected attribute name" );
                }
                // Bits above 4 are ignored.
                const AttributeProperties properties { ( flags & 1 ) != 0,
                    ( flags & 2 ) != 0, ( flags & 4 ) != 0 };
                // Any kind byte outside the enumerators reaches the default branch and fails.
                switch ( static_cast< detail::AttributeKind >( kind ) )
                {
                case detail::AttributeKind::float64:
                    read_values< double >( reader, manager, name, properties,
                        nb, 8, [&reader] { return reader.f64(); } );
                    break;
                case detail::AttributeKind::int32:
                    read_values< int >( reader, manager, name, properties, nb,
                        4,
                        [&reader]
                        { return static_cast< int >( reader.u32() ); } );
                    break;
                case detail::AttributeKind::uint32:
                    read_values< index_t >( reader, manager, name, properties,
                        nb, 4, [&reader] { return reader.u32(); } );
                    break;
                case detail::AttributeKind::boolean:
                    read_values< bool >( reader, manager, name, properties, nb,
                        1, [&reader] { return reader.u8() != 0; } );
                    break;
                case detail::AttributeKind::point3:
                    read_values< Point< 3 > >( reader, manager, name,
                        properties, nb, 24,
                        [&reader] { return reader.point(); } );
                    break;
                case detail::AttributeKind::vector3:
                    read_values< Vector< 3 > >( reader, manager, name,
                        properties, nb, 24,
                        [&reader] { return Vector< 3 > { reader.point() }; } );
                    break;
                default:
                    reader.fail( "holds an unknown attribute type" );
                }
            }
        }
    } // namespace

    std::vector< std::string > save_hybrid_solid(
        const HybridSolid< 3 >& solid, std::string_view filename )
    {
        ByteWriter writer;
        // The magic is written raw, without a length prefix.
        writer.bytes().insert(
            writer.bytes().end(), MAGIC.begin(), MAGIC.end() );
        writer.u32( VERSION );
        writer.u32( solid.nb_vertices() );
        writer.u32( solid.nb_polyhedra() );
        for ( index_t v = 0; v < solid.nb_vertices(); ++v )
        {
            writer.point( solid.point( v ) );
        }
        // All kinds are written before any vertex lists, because the reader needs each kind to
        // know how many vertex ids follow for that polyhedron.
        for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
        {
            writer.u8(
                static_cast< std::uint8_t >( solid.polyhedron_type( p ) ) );
        }
        for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
        {
            for ( const auto vertex : solid.polyhedron_vertices( p ) )
            {
                writer.u32( vertex );
            }
        }
        for ( index_t p = 0; p < solid.nb_polyhedra(); ++p )
        {
            // Each facet gets one entry, and a facet with no neighbour is stored as NO_ID.
            for ( local_index_t f = 0; f < solid.nb_polyhedron_facets( p );
                  ++f )
            {
                writer.u32(
                    solid.polyhedron_adjacent( { p, f } ).value_or( NO_ID ) );
            }
        }
        // Vertex attributes come before polyhedron attributes, matching the order the loader reads
        // them.
        write_attributes(
            writer, solid.vertex_attribute_manager(), solid.nb_vertices() );
        write_attributes( writer, solid.polyhedron_attribute_manager(),
            solid.nb_polyhedra() );
        // The checksum covers every byte from the magic to the end of the attributes and is itself
        // the last four bytes.
        writer.u32(
            detail::crc32( writer.bytes().data(), writer.bytes().size() ) );
        detail::write_file_atomically( "save_hybrid_solid", filename, true,
            [&writer]( std::ostream& file )
            {
                file.write(
                    reinterpret_cast< const char* >( writer.bytes().data() ),
                    static_cast< std::streamsize >( writer.bytes().size() ) );
            } );
        // The result lists the single file written.
        return { std::string { filename } };
    }

    std::unique_ptr< HybridSolid< 3 > > load_hybrid_solid(
        std::string_view filename )
    {
        // Binary mode keeps the bytes untranslated.
        std::ifstream file { std::filesystem::path { filename },
            std::ios::binary };
        if ( !file )
        {
            throw CorvaneException { "[load_hybrid_solid] Cannot open \"",
                filename, "\"." };
        }
        const std::vector< std::uint8_t > bytes {
            std::istreambuf_iterator< char > { file },
            std::istreambuf_iterator< char > {}
        };
        // This reader spans the whole file and is used only to report failures with the file name.
        ByteReader header { bytes, bytes.size(), filename };
        // The magic is tested first, so a short or foreign file is reported as not being a
        // hybrid-solid file rather than as truncated.
        if ( bytes.size() < MAGIC.size()
            || std::memcmp( bytes.data(), MAGIC.data(), MAGIC.size() ) != 0 )
        {
            header.fail( "is not a hybrid-solid file" );
        }
        if ( bytes.size() < HEADER_SIZE + 4 )
        {
            header.fail( "is truncated" );
        }
        // The last four bytes hold the stored CRC, assembled least significant byte first.
        const auto body_size = bytes.size() - 4;
        std::uint32_t stored { 0 };
        for ( int i = 0; i < 4; ++i )
        {
            stored |= static_cast< std::uint32_t >( bytes[body_size + i] )
                << ( 8 * i );
        }
        // The parsing reader stops at body_size, so the checksum bytes can never be consumed as
        // data.
        ByteReader reader { bytes, body_size, filename };
        // The magic was already checked above; these reads only move past it.
        for ( std::size_t i = 0; i < MAGIC.size(); ++i )
        {
            reader.u8();
        }
        // The version is checked before the checksum, so a file in another format version reports
        // its version instead of a checksum mismatch.
        const auto version = reader.u32();
        if ( version != VERSION )
        {
            throw CorvaneException { "[load_hybrid_solid] File \"", filename,
                "\" has format version ", version, ", this library reads ",
                VERSION, "." };
        }
        if ( detail::crc32( bytes.data(), body_size ) != stored )
        {
            reader.fail( "is corrupt or truncated (checksum mismatch)" );
        }

        const auto nb_vertices = reader.u32();
        const auto nb_polyhedra = reader.u32();
        auto solid = HybridSolid< 3 >::create();
        auto builder = HybridSolidBuilder< 3 >::create( *solid );
        // Each count is checked against the remaining bytes before anything is allocated for it,
        // so a corrupt count fails early.
        reader.require( nb_vertices, 24 );
        builder->create_vertices( nb_vertices );
        for ( index_t v = 0; v < nb_vertices; ++v )
        {
            builder->set_point( v, reader.point() );
        }
        reader.require( nb_polyhedra, 1 );
        std::vector< PolyhedronType > types( nb_polyhedra );
        for ( auto& type : types )
        {
            const auto kind = reader.u8();
            // Any byte above pyramid's value is rejected, and every value up to it is taken as a
            // polyhedron type.
            if ( kind
                > static_cast< std::uint8_t >( PolyhedronType::pyramid ) )
            {
                reader.fail( "holds an unknown polyhedron type" );
            }
            type = static_cast< PolyhedronType >( kind );
        }
        builder->reserve_polyhedra( nb_polyhedra );
        for ( const auto type : types )
        {
            // The vertex count per polyhedron comes from the table for its type, just as the
            // writer wrote one id per vertex.
            const auto nb = detail::polyhedron_table( type ).nb_vertices;
            PolyhedronVertices vertices( nb );
            for ( local_index_t v = 0; v < nb; ++v )
            {
                vertices[v] = reader.u32();
                // Each vertex id is range-checked before the polyhedron is created.
                if ( vertices[v] >= nb_vertices )
                {
                    reader.fail( "holds a polyhedron vertex out of range" );
                }
            }
            builder->create_polyhedron( type, vertices );
        }
        for ( index_t p = 0; p < nb_polyhedra; ++p )
        {
            // The number of adjacency ids read per polyhedron is its facet count in the rebuilt
            // solid, the same count the writer looped over.
            for ( local_index_t f = 0; f < solid->nb_polyhedron_facets( p );
                  ++f )
            {
                const auto adjacent = reader.u32();
                // NO_ID marks a facet with no neighbour and is allowed; every other id must name
                // an existing polyhedron.
                if ( adjacent != NO_ID && adjacent >= nb_polyhedra )
                {
                    reader.fail( "holds an adjacency out of range" );
                }
                builder->set_polyhedron_adjacent( { p, f }, adjacent );
            }
        }
        read_attributes(
            reader, solid->vertex_attribute_manager(), nb_vertices );
        read_attributes(
            reader, solid->polyhedron_attribute_manager(), nb_polyhedra );
        // Bytes left between the attributes and the checksum make the file invalid.
        if ( !reader.at_end() )
        {
            reader.fail( "has trailing bytes" );
        }
        return solid;
    }
} // namespace quarn
