/*
 * Tests quarn::detail::write_file_atomically, which is called with an operation name, a target
 * path, a bool flag and a writer that streams the content. After a call the target must hold
 * exactly what the writer wrote, with no partial file left beside it. An exception from the writer
 * must reach the caller with the old file intact, and a path that cannot be opened must throw a
 * CorvaneException naming the operation. Each test gets a fresh ScratchDirectory from the fixture.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/basic/corvane_exception.hpp>
#include <corvane/basic/detail/write_file_atomically.hpp>

#include "scratch_directory.hpp"

namespace
{
    // Thrown by a writer, to check it reaches the caller unchanged.
    struct Stopped
    {
    };

    // Reads the whole file in binary so the text compares byte for byte; a file that cannot be
    // opened reads as an empty string.
    std::string content_of( const std::string& path )
    {
        std::ifstream file { path, std::ios::binary };
        return { std::istreambuf_iterator< char > { file }, {} };
    }

    class WriteFileAtomically : public testing::Test
    {
    protected:
        quarn::test::ScratchDirectory directory_;
    };
} // namespace

TEST_F( WriteFileAtomically, ReplacesTheFileWithWhatWasWritten )
{
    const auto path = directory_.write( "out.txt", "old" );
    quarn::detail::write_file_atomically( "save", path, true,
        []( std::ostream& out ) { out << "new\ncontent"; } );
    EXPECT_EQ( content_of( path ), "new\ncontent" );
    EXPECT_FALSE( quarn::test::has_partial_file( path ) );
}

// Two runs writing one file at once (a second write starts while the first
// is still writing): each completes, the last to finish wins.
TEST_F( WriteFileAtomically, OverlappingWritesOfOneFileBothComplete )
{
    const auto path = directory_.file( "out.txt" );
    quarn::detail::write_file_atomically( "save", path, true,
        [&]( std::ostream& out )
        {
            out << "first";
            // The inner write starts and finishes while the outer stream is still open, and the
            // outer write finishes later, so its content is what remains.
            quarn::detail::write_file_atomically( "save", path, true,
                []( std::ostream& inner ) { inner << "second"; } );
        } );
    EXPECT_EQ( content_of( path ), "first" );
    EXPECT_FALSE( quarn::test::has_partial_file( path ) );
}

TEST_F( WriteFileAtomically, AFailedWriteKeepsTheOldFileAndNoPartialOne )
{
    const auto path = directory_.write( "out.txt", "old" );
    EXPECT_THROW( quarn::detail::write_file_atomically( "save", path, false,
                      []( std::ostream& out )
                      {
                          out << "half";
                          throw Stopped {};
                      } ),
        Stopped );
    EXPECT_EQ( content_of( path ), "old" );
    EXPECT_FALSE( quarn::test::has_partial_file( path ) );
}

TEST_F( WriteFileAtomically, AnUnopenableFileNamesTheOperation )
{
    // The test expects the absent parent folder to make opening the target fail.
    const auto path = directory_.file( "missing_folder/out.txt" );
    try
    {
        quarn::detail::write_file_atomically(
            "save_thing", path, false, []( std::ostream& ) {} );
        FAIL() << "expected a CorvaneException";
    }
    catch ( const quarn::CorvaneException& error )
    {
        EXPECT_THAT( error.what(), testing::StartsWith( "[save_thing]" ) );
        EXPECT_THAT( error.what(), testing::HasSubstr( "Cannot open" ) );
    }
    // A failure must leave nothing at the target path.
    EXPECT_FALSE( std::filesystem::exists( path ) );
}
