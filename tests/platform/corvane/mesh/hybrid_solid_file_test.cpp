/*
 * Tests the binary file round trip of HybridSolid<3> through save_hybrid_solid and
 * load_hybrid_solid. Points, polyhedron types, vertices and adjacencies must come back, along with
 * attributes of several value types, their defaults and their properties. The fixture gives each
 * test a scratch directory plus helpers to read and write raw bytes. Saved files can then be cut,
 * bit-flipped or replaced, and each such load must throw a CorvaneException naming
 * load_hybrid_solid and the cause. Saving into a missing folder must throw and leave no file.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/mesh/io/hybrid_solid_file.hpp>

#include "scratch_directory.hpp"
#include "solid_fixtures.hpp"

using quarn::index_t;
using quarn::local_index_t;
using quarn::Point;
using quarn::VariableAttribute;
using quarn::Vector;

namespace
{
    class HybridSolidFile : public testing::Test
    {
    protected:
        [[nodiscard]] std::string path( std::string_view name ) const
        {
            return directory_.file( name );
        }

        // A solid with adjacencies and one attribute of each stored kind.
        static std::unique_ptr< quarn::HybridSolid< 3 > > labelled_solid()
        {
            auto solid = quarn::test::two_hexahedra_and_a_tetrahedron();
            // Adjacencies are computed before saving, so the round trip also checks that they are
            // written and read back.
            quarn::SolidMeshBuilder< 3 >::create( *solid )
                ->compute_polyhedron_adjacencies();
            auto& vertices = solid->vertex_attribute_manager();
            // The default -1.5 and the property flags go with the attribute. After loading, the
            // properties must report interpolable.
            auto heights = vertices.find_or_create_attribute< VariableAttribute,
                double >( "height", -1.5, { false, true, true } );
            auto flags
                = vertices.find_or_create_attribute< VariableAttribute, bool >(
                    "flag", false );
            auto moves = vertices.find_or_create_attribute< VariableAttribute,
                Vector< 3 > >( "move", Vector< 3 > {} );
            auto& polyhedra = solid->polyhedron_attribute_manager();
            auto labels
                = polyhedra.find_or_create_attribute< VariableAttribute, int >(
                    "label", 0 );
            // Values of 4000000000 - p exceed 2^31, so they would not survive a signed 32-bit
            // store.
            auto ids = polyhedra.find_or_create_attribute< VariableAttribute,
                index_t >( "id", quarn::NO_ID );
            auto centres
                = polyhedra.find_or_create_attribute< VariableAttribute,
                    Point< 3 > >( "centre", Point< 3 > {} );
            for ( index_t v = 0; v < solid->nb_vertices(); ++v )
            {
                // Adding 0.1 * v makes each height distinct, and 1 / (v + 1) below gives inexact
                // fractions. Both are later compared for exact equality.
                heights->set_value( v, solid->point( v ).value( 2 ) + 0.1 * v );
                flags->set_value( v, v % 3 == 0 );
                moves->set_value(
                    v, Vector< 3 > { { 1. / ( v + 1 ), -2, 0 } } );
            }
            for ( index_t p = 0; p < solid->nb_polyhedra(); ++p )
            {
                labels->set_value( p, -7 * static_cast< int >( p ) );
                ids->set_value( p, 4000000000u - p );
                centres->set_value( p, solid->polyhedron_barycenter( p ) );
            }
            return solid;
        }

        std::vector< char > read_bytes( const std::string& file ) const
        {
            std::ifstream stream { file, std::ios::binary };
            // istreambuf_iterator copies every byte unchanged, whitespace included.
            return { std::istreambuf_iterator< char > { stream },
                std::istreambuf_iterator< char > {} };
        }

        void write_bytes(
            const std::string& file, const std::vector< char >& bytes ) const
        {
            std::ofstream stream { file, std::ios::binary };
            stream.write(
                bytes.data(), static_cast< std::streamsize >( bytes.size() ) );
        }

        // The check passes only if loading throws a CorvaneException whose message holds both
        // "[load_hybrid_solid]" and message_part. Returning normally records a failure.
        void expect_load_fails(
            const std::string& file, const std::string& message_part ) const
        {
            try
            {
                static_cast< void >( quarn::load_hybrid_solid( file ) );
                ADD_FAILURE() << "no exception for " << message_part;
            }
            catch ( const quarn::CorvaneException& error )
            {
                EXPECT_THAT(
                    error.what(), testing::HasSubstr( "[load_hybrid_solid]" ) );
                EXPECT_THAT( error.what(), testing::HasSubstr( message_part ) );
            }
        }

    private:
        quarn::test::ScratchDirectory directory_;
    };
} // namespace

TEST_F( HybridSolidFile, RoundTripKeepsEverything )
{
    const auto solid = labelled_solid();
    const auto file = path( "solid.cv_hso3d" );
    // Save returns the written paths, which must be exactly this one file.
    EXPECT_THAT( quarn::save_hybrid_solid( *solid, file ),
        testing::ElementsAre( file ) );
    EXPECT_FALSE( quarn::test::has_partial_file( file ) );
    const auto loaded = quarn::load_hybrid_solid( file );

    ASSERT_EQ( loaded->nb_vertices(), solid->nb_vertices() );
    ASSERT_EQ( loaded->nb_polyhedra(), solid->nb_polyhedra() );
    for ( index_t v = 0; v < solid->nb_vertices(); ++v )
    {
        EXPECT_EQ( loaded->point( v ), solid->point( v ) );
    }
    for ( index_t p = 0; p < solid->nb_polyhedra(); ++p )
    {
        EXPECT_EQ( loaded->polyhedron_type( p ), solid->polyhedron_type( p ) );
        EXPECT_EQ(
            loaded->polyhedron_vertices( p ), solid->polyhedron_vertices( p ) );
        for ( local_index_t f = 0; f < solid->nb_polyhedron_facets( p ); ++f )
        {
            EXPECT_EQ( loaded->polyhedron_adjacent( { p, f } ),
                solid->polyhedron_adjacent( { p, f } ) );
        }
    }
    // Vertex-to-polyhedron links must work on the loaded solid: vertex 1 lies in two polyhedra.
    EXPECT_EQ( loaded->polyhedra_around_vertex( 1 ).size(), 2 );

    const auto& vertices = loaded->vertex_attribute_manager();
    const auto& polyhedra = loaded->polyhedron_attribute_manager();
    const auto heights = vertices.find_attribute< double >( "height" );
    EXPECT_EQ( heights->default_value(), -1.5 );
    EXPECT_TRUE( vertices.find_generic_attribute( "height" )
                     ->properties()
                     .interpolable );
    for ( index_t v = 0; v < solid->nb_vertices(); ++v )
    {
        // The comparison uses exact ==, so the stored doubles must be bit-identical.
        EXPECT_EQ( heights->value( v ),
            solid->vertex_attribute_manager()
                .find_attribute< double >( "height" )
                ->value( v ) );
        EXPECT_EQ(
            vertices.find_attribute< bool >( "flag" )->value( v ), v % 3 == 0 );
        EXPECT_EQ( vertices.find_attribute< Vector< 3 > >( "move" )->value( v ),
            ( Vector< 3 > { { 1. / ( v + 1 ), -2, 0 } } ) );
    }
    for ( index_t p = 0; p < solid->nb_polyhedra(); ++p )
    {
        EXPECT_EQ( polyhedra.find_attribute< int >( "label" )->value( p ),
            -7 * static_cast< int >( p ) );
        EXPECT_EQ( polyhedra.find_attribute< index_t >( "id" )->value( p ),
            4000000000u - p );
        EXPECT_EQ(
            polyhedra.find_attribute< Point< 3 > >( "centre" )->value( p ),
            solid->polyhedron_barycenter( p ) );
    }
}

TEST_F( HybridSolidFile, EmptySolidRoundTrips )
{
    const auto file = path( "empty.cv_hso3d" );
    // A solid with no vertices or polyhedra must still write a loadable file.
    quarn::save_hybrid_solid( *quarn::HybridSolid< 3 >::create(), file );
    const auto loaded = quarn::load_hybrid_solid( file );
    EXPECT_EQ( loaded->nb_vertices(), 0 );
    EXPECT_EQ( loaded->nb_polyhedra(), 0 );
}

TEST_F( HybridSolidFile, PrismsAndPyramidsRoundTrip )
{
    const auto solid = quarn::test::one_polyhedron_of_each_kind();
    const auto file = path( "kinds.cv_hso3d" );
    quarn::save_hybrid_solid( *solid, file );
    const auto loaded = quarn::load_hybrid_solid( file );
    ASSERT_EQ( loaded->nb_polyhedra(), 4 );
    for ( index_t p = 0; p < 4; ++p )
    {
        EXPECT_EQ( loaded->polyhedron_type( p ), solid->polyhedron_type( p ) );
        EXPECT_EQ(
            loaded->polyhedron_vertices( p ), solid->polyhedron_vertices( p ) );
    }
}

TEST_F( HybridSolidFile, DamagedFilesFailWithAClearError )
{
    const auto file = path( "solid.cv_hso3d" );
    quarn::save_hybrid_solid( *labelled_solid(), file );
    const auto bytes = read_bytes( file );

    // Cut at several places: inside the header, the points, the attributes.
    for ( const auto size : { std::size_t { 5 }, std::size_t { 18 },
              std::size_t { 100 }, bytes.size() / 2, bytes.size() - 1 } )
    {
        auto cut = bytes;
        cut.resize( size );
        write_bytes( path( "cut.cv_hso3d" ), cut );
        expect_load_fails( path( "cut.cv_hso3d" ),
            size < 8 ? "not a hybrid-solid file" : "truncated" );
    }
    // One flipped bit anywhere past the version is caught by the checksum.
    for ( const auto position :
        { std::size_t { 13 }, std::size_t { 40 }, bytes.size() - 30 } )
    {
        auto flipped = bytes;
        // XOR with 0x10 flips a single bit.
        flipped[position] = static_cast< char >( flipped[position] ^ 0x10 );
        write_bytes( path( "flipped.cv_hso3d" ), flipped );
        expect_load_fails( path( "flipped.cv_hso3d" ), "checksum mismatch" );
    }
    auto newer = bytes;
    // Byte 8 holds the format version. Setting it to 2 must be refused with a message naming that
    // version.
    newer[8] = 2;
    write_bytes( path( "newer.cv_hso3d" ), newer );
    expect_load_fails( path( "newer.cv_hso3d" ), "format version 2" );

    // Twelve bytes of text pass the length test but fail the leading-bytes test.
    write_bytes( path( "text.cv_hso3d" ),
        { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!' } );
    expect_load_fails( path( "text.cv_hso3d" ), "not a hybrid-solid file" );
    // A path with no file behind it must fail at opening.
    expect_load_fails( path( "missing.cv_hso3d" ), "Cannot open" );
}

TEST_F( HybridSolidFile, UnwritablePlaceFailsAndLeavesNothing )
{
    // The folders in this path do not exist inside the scratch directory.
    const auto file = path( "no/such/folder/solid.cv_hso3d" );
    EXPECT_THROW( quarn::save_hybrid_solid( *labelled_solid(), file ),
        quarn::CorvaneException );
    // A failed save must not leave a file at the target.
    EXPECT_FALSE( std::filesystem::exists( file ) );
}
