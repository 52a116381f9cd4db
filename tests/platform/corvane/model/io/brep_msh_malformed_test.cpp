/*
 * Tests that load_brep_msh rejects malformed MSH files with an exception whose message carries the
 * "[load_brep_msh]" tag, the file path and a description of the fault. The parameterized cases
 * each take the valid TWO_TETRAHEDRA_MSH text and produce a bad file from it by a textual edit, a
 * truncation or a reordering of sections. Each bad file is written to a scratch directory and
 * loaded. Further tests check the exact missing-file message, line and byte locations, a sweep of
 * truncations of real ascii and binary files, and random byte corruption, which must either load
 * or throw CorvaneException.
 */
#include <corvane/model/io/load_brep_msh.hpp>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>

#include "exception_message.hpp"
#include "small_msh_files.hpp"

namespace quarn
{
    namespace
    {
        using testing::HasSubstr;

        std::string data_file( std::string_view name )
        {
            // Test data files live under the msh subfolder of QUARN_TEST_DATA_DIR.
            return std::string { QUARN_TEST_DATA_DIR } + "/msh/"
                + std::string { name };
        }

        // The message of the load's failure.
        std::string load_failure( std::string_view path )
        {
            // The result is discarded because only the failure's message matters.
            // test::exception_message runs the load and yields the text of what it throws.
            return test::exception_message(
                [path] { static_cast< void >( load_brep_msh( path ) ); } );
        }

        // The valid two-tetrahedra file with `from` replaced by `to`.
        std::string edited( std::string_view from, std::string_view to )
        {
            std::string text { test::TWO_TETRAHEDRA_MSH };
            const auto at = text.find( from );
            // Only the first occurrence of `from` is replaced. A missing marker is reported by
            // name here, and the replace at npos then throws std::out_of_range.
            EXPECT_NE( at, std::string::npos ) << from;
            return text.replace( at, from.size(), to );
        }

        // The valid file cut just before `marker`.
        std::string cut_at( std::string_view marker )
        {
            const std::string text { test::TWO_TETRAHEDRA_MSH };
            const auto at = text.find( marker );
            // A missing marker would make substr return the whole valid file, so the check stops a
            // case from silently testing nothing.
            EXPECT_NE( at, std::string::npos ) << marker;
            return text.substr( 0, at );
        }

        std::string binary_header( std::uint32_t marker )
        {
            // File type 1 in the format line selects binary mode, and the four bytes that follow
            // are the endianness marker.
            std::string text { "$MeshFormat\n4.1 1 8\n" };
            for ( int i = 0; i < 4; ++i )
            {
                // Writes the marker least significant byte first. For example, marker 2 becomes
                // the bytes 02 00 00 00, and 0x01000000 becomes 00 00 00 01.
                text.push_back( static_cast< char >( marker >> ( 8 * i ) ) );
            }
            return text + "\n$EndMeshFormat\n";
        }

        struct MalformedCase
        {
            // Becomes the test name suffix, so it must be unique and a valid identifier.
            const char* name;
            std::string content;
            // Only a substring of the expected message, checked together with the tag and the
            // path.
            const char* message;
        };

        // Makes gtest print only the case name instead of the whole file content in failure
        // output.
        void PrintTo( const MalformedCase& malformed, std::ostream* out )
        {
            *out << malformed.name;
        }

        class MalformedMsh : public testing::TestWithParam< MalformedCase >
        {
        };

        const auto SECTIONS_MOVED = []
        {
            // $Elements moved in front of $Nodes.
            const std::string text { test::TWO_TETRAHEDRA_MSH };
            const auto nodes = text.find( "$Nodes" );
            const auto elements = text.find( "$Elements" );
            // Keeps the text before $Nodes, then appends everything from $Elements to the end,
            // then the $Nodes section. This relies on $Nodes preceding $Elements in the valid
            // file.
            return text.substr( 0, nodes ) + text.substr( elements )
                + text.substr( nodes, elements - nodes );
        }();

        const auto ENTITIES_LAST = []
        {
            const std::string text { test::TWO_TETRAHEDRA_MSH };
            const auto begin = text.find( "$Entities" );
            const auto end = text.find( "$Comments" );
            // Moves the span from $Entities up to $Comments to the end of the file, so $Entities
            // follows $Nodes. This relies on $Entities preceding $Comments.
            return text.substr( 0, begin ) + text.substr( end )
                + text.substr( begin, end - begin );
        }();
    } // namespace

    TEST_P( MalformedMsh, fails_with_a_message_naming_file_and_fault )
    {
        const test::ScratchDirectory directory;
        // Every case is written to the same name in a fresh scratch directory, and that path must
        // appear in the message.
        const auto path = directory.write( "bad.msh", GetParam().content );
        const auto message = load_failure( path );
        EXPECT_THAT( message, HasSubstr( "[load_brep_msh]" ) );
        EXPECT_THAT( message, HasSubstr( path ) );
        EXPECT_THAT( message, HasSubstr( GetParam().message ) );
    }

    // Cases are grouped as headers, truncations, counts, tags and references, unsupported content
    // and section order. Absurdly large counts are expected to be reported as more than the rest
    // of the file can hold. The final lambda names each instance after its case.
    INSTANTIATE_TEST_SUITE_P( Cases, MalformedMsh,
        testing::Values(
            // Headers and versions.
            MalformedCase { "empty", "",
                "not a MSH file: it does not start with $MeshFormat" },
            MalformedCase { "not_msh", "solid cube\nfacet normal 0 0 1\n",
                "not a MSH file" },
            MalformedCase { "version_2_2", edited( "4.1 0 8", "2.2 0 8" ),
                "MSH version 2.2 is not supported, only version 4.1 is read" },
            MalformedCase { "version_4_0", edited( "4.1 0 8", "4 0 8" ),
                "MSH version 4 is not supported" },
            MalformedCase { "format_fields_missing",
                edited( "4.1 0 8", "4.1 0" ),
                "malformed $MeshFormat line \"4.1 0\"" },
            MalformedCase { "file_type", edited( "4.1 0 8", "4.1 2 8" ),
                "unknown file type \"2\"" },
            MalformedCase { "data_size", edited( "4.1 0 8", "4.1 0 4" ),
                "data size 4 is not supported" },
            MalformedCase {
                "big_endian", binary_header( 0x01000000u ), "big-endian" },
            MalformedCase { "endianness_marker", binary_header( 2 ),
                "endianness marker is 2 instead of 1" },
            // Truncations.
            MalformedCase { "cut_in_format", cut_at( "4.1 0 8" ),
                "is truncated: it ends inside $MeshFormat" },
            MalformedCase { "cut_before_end_of_entities",
                cut_at( "$EndEntities" ),
                "is truncated: it ends inside $Entities" },
            MalformedCase { "cut_before_end_of_nodes", cut_at( "$EndNodes" ),
                "is truncated: it ends inside $Nodes" },
            MalformedCase { "cut_before_end_of_elements",
                cut_at( "$EndElements" ),
                "is truncated: it ends inside $Elements" },
            MalformedCase { "cut_in_last_element",
                cut_at( "3 5\n$EndElements" ),
                "declares 2 elements in a block, more than the rest of the "
                "file can hold: the file is truncated or the count is "
                "corrupt" },
            MalformedCase { "cut_in_entity", cut_at( "1 0 0 -1" ),
                "declares 1 volumes, more than the rest of the file can "
                "hold" },
            MalformedCase { "cut_in_binary_nodes",
                test::read_file( data_file( "box_binary.msh" ) )
                    .substr( 0, 6000 ),
                "the file is truncated or the count is corrupt" },
            MalformedCase { "cut_in_ascii_elements",
                test::read_file( data_file( "box.msh" ) ).substr( 0, 40000 ),
                "is truncated: it ends inside $Elements" },
            MalformedCase { "section_end_missing",
                edited( "$EndNodes", "$EndNode" ),
                "expected \"$EndNodes\", found \"$EndNode\"" },
            MalformedCase { "no_elements", cut_at( "$Elements" ),
                "there is no $Elements section" },
            MalformedCase { "unclosed_section",
                edited( "$EndComments", "$Comment" ),
                "section $Comments is not closed by $EndComments" },
            // Counts.
            MalformedCase { "more_nodes_declared",
                edited( "2 5 1 5", "2 6 1 6" ),
                "declares 6 nodes but its blocks hold 5" },
            MalformedCase { "fewer_nodes_declared",
                edited( "2 5 1 5", "2 4 1 5" ),
                "node blocks hold more nodes than the 4 declared" },
            MalformedCase { "huge_node_count",
                edited( "2 5 1 5", "2 18446744073709551615 1 5" ),
                "more than the rest of the file can hold" },
            MalformedCase { "huge_block_count",
                edited( "2 5 1 5", "4000000000 5 1 5" ),
                "declares 4000000000 node blocks, more than the rest" },
            MalformedCase { "huge_physical_count",
                edited( "1 1 7 0", "1 99999999999 7 0" ),
                "declares 99999999999 physical tags" },
            MalformedCase { "more_elements_declared",
                edited( "2 3 1 3", "2 4 1 4" ),
                "declares 4 elements but its blocks hold 3" },
            MalformedCase { "fewer_elements_declared",
                edited( "2 3 1 3", "2 2 1 2" ),
                "element blocks hold more elements than the 2 declared" },
            MalformedCase { "negative_count", edited( "2 3 1 3", "2 -3 1 3" ),
                "expected a non-negative integer, found \"-3\"" },
            MalformedCase { "not_a_number", edited( "0 0 1\n", "0 0 x\n" ),
                "expected a real number, found \"x\"" },
            MalformedCase { "infinite_coordinate",
                edited( "0 0 1\n", "0 inf 1\n" ),
                "node tag 4 has a non-finite coordinate" },
            MalformedCase { "nan_coordinate", edited( "0 0 1\n", "0 0 nan\n" ),
                "node tag 4 has a non-finite coordinate" },
            // Tags and references.
            MalformedCase { "unknown_node_tag",
                edited( "1 1 2 3\n", "1 1 2 9\n" ),
                "element 1 refers to unknown node tag 9" },
            MalformedCase { "node_tag_out_of_range",
                edited( "4\n5\n", "4\n7\n" ),
                "node tag 7 is outside the declared range [1, 5]" },
            MalformedCase { "node_tag_twice", edited( "4\n5\n", "4\n4\n" ),
                "node tag 4 appears twice" },
            MalformedCase { "node_twice_in_element",
                edited( "3 1 2 3 5", "3 1 2 2 5" ),
                "element 3 uses node 2 twice" },
            MalformedCase { "unknown_entity", edited( "3 1 4 2", "3 4 4 2" ),
                "a block refers to unknown volume 4" },
            MalformedCase { "unknown_bounding_entity",
                edited( "1 1 7 0", "1 1 7 1 -9" ),
                "volume 1 is bounded by unknown surface -9" },
            MalformedCase { "entity_tag_twice",
                edited( "0 0 1 1\n1 0 0 0 1 1 0 0 0",
                    "0 0 2 1\n1 0 0 0 1 1 0 0 0\n1 0 0 0 1 1 0 0 0" ),
                "two surfaces have tag 1" },
            MalformedCase { "entity_dimension", edited( "3 1 0 2", "4 1 0 2" ),
                "entity dimension 4 is not 0, 1, 2 or 3" },
            // Unsupported content.
            MalformedCase { "second_order_tetrahedra",
                edited( "3 1 4 2", "3 1 11 2" ),
                "element type 11 is a higher-order element, which is not "
                "supported" },
            MalformedCase { "unknown_element_type",
                edited( "3 1 4 2", "3 1 77 2" ),
                "element type 77 is not supported" },
            MalformedCase { "element_on_wrong_entity",
                edited( "2 1 2 1", "2 1 4 1" ),
                "element type 4 cannot lie on a surface" },
            MalformedCase { "partitioned",
                edited( "$Nodes",
                    "$PartitionedEntities\n1\n0\n0 0 0 0\n"
                    "$EndPartitionedEntities\n$Nodes" ),
                "partitioned meshes ($PartitionedEntities) are not supported" },
            // Section order.
            MalformedCase { "elements_before_nodes", SECTIONS_MOVED,
                "section $Elements comes before $Nodes" },
            MalformedCase { "entities_after_nodes", ENTITIES_LAST,
                "section $Entities comes after $Nodes" },
            MalformedCase { "nodes_twice",
                std::string { test::TWO_TETRAHEDRA_MSH }
                    + "$Nodes\n0 0 0 0\n$EndNodes\n",
                "section $Nodes appears twice" },
            MalformedCase { "stray_end", edited( "$Comments", "$EndSomething" ),
                "unexpected \"$EndSomething\"" },
            MalformedCase { "garbage_between_sections",
                edited( "$Comments", "Comments" ),
                "expected a section header, found \"Comments\"" } ),
        []( const testing::TestParamInfo< MalformedCase >& info )
        { return std::string { info.param.name }; } );

    TEST( MalformedMsh, missing_file_is_named )
    {
        // A file that cannot be opened gives this exact message, with no line or byte location.
        EXPECT_EQ( load_failure( "/no/such/folder/model.msh" ),
            "[load_brep_msh] Cannot open \"/no/such/folder/model.msh\"." );
    }

    TEST( MalformedMsh, messages_locate_the_fault )
    {
        const test::ScratchDirectory directory;
        const auto ascii = directory.write(
            "ascii.msh", edited( "1 1 2 3\n", "1 1 2 9\n" ) );
        EXPECT_THAT( load_failure( ascii ),
            HasSubstr(
                "\", line 34: element 1 refers to unknown node tag 9" ) );
        // In binary mode the fault is located by byte offset rather than by line.
        const auto binary = directory.write( "binary.msh", binary_header( 2 ) );
        EXPECT_THAT( load_failure( binary ),
            HasSubstr( "\", byte 24: the binary endianness marker" ) );
    }

    // Cutting a real file anywhere before its last line, in either mode,
    // fails cleanly: never a crash, never a model from part of a file.
    TEST( MalformedMsh, every_truncation_of_real_files_fails_cleanly )
    {
        const test::ScratchDirectory directory;
        for ( const auto* name : { "box.msh", "box_binary.msh" } )
        {
            const auto whole = test::read_file( data_file( name ) );
            // The file must be large enough for the sweep's step to give many distinct cut points.
            ASSERT_GT( whole.size(), 1000 );
            const auto last_line = whole.rfind( "$EndElements" );
            // Cuts run from 0 up to last_line + 4, so no cut contains the complete closing
            // "$EndElements". The step of last_line / 97 + 1 gives about 98 cuts per file; for
            // example, a last_line of 9700 means a step of 101.
            for ( std::size_t cut = 0; cut < last_line + 5;
                  cut += last_line / 97 + 1 )
            {
                SCOPED_TRACE( testing::Message() << name << " cut at " << cut );
                const auto path
                    = directory.write( "cut.msh", whole.substr( 0, cut ) );
                // Any fault is accepted, but the message must name the path. A load that succeeds
                // makes load_failure yield no matching message, so the test fails.
                EXPECT_THAT( load_failure( path ), HasSubstr( path ) );
            }
        }
    }

    // Random bytes changed in a binary file either still read or fail
    // with a CorvaneException; nothing else may happen.
    TEST( MalformedMsh, corrupt_binary_bytes_never_crash )
    {
        const test::ScratchDirectory directory;
        const auto whole = test::read_file( data_file( "box_binary.msh" ) );
        // A fixed seed makes every corruption reproducible across runs.
        std::mt19937 random { 20261213 };
        std::uniform_int_distribution< std::size_t > position { 0,
            whole.size() - 1 };
        std::uniform_int_distribution< int > byte { 0, 255 };
        index_t nb_failures { 0 };
        for ( int trial = 0; trial < 300; ++trial )
        {
            auto corrupt = whole;
            // Four random positions get random values. Two may coincide or leave a byte unchanged,
            // so some trials may load normally.
            for ( int k = 0; k < 4; ++k )
            {
                corrupt[position( random )]
                    = static_cast< char >( byte( random ) );
            }
            const auto path = directory.write( "corrupt.msh", corrupt );
            try
            {
                const auto brep = load_brep_msh( path );
                // A load that survives corruption must still stay within the expected model size.
                // Any exception other than CorvaneException escapes the try and fails the test.
                EXPECT_LE( brep.nb_unique_vertices(), 339 );
            }
            catch ( const CorvaneException& error )
            {
                EXPECT_THAT( error.what(), HasSubstr( path ) );
                ++nb_failures;
            }
        }
        // At least one of the 300 trials must be rejected, which shows the corruption reached data
        // the loader checks.
        EXPECT_GT( nb_failures, 0 );
    }
} // namespace quarn
