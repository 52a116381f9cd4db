/*
 * ScratchDirectory gives each test a temporary folder named after the process id and the current
 * test. The constructor recreates that folder empty, and the destructor deletes it with its
 * contents. file() builds paths inside the folder, and write() stores raw bytes there and returns
 * the path. has_partial_file looks beside a path for leftovers whose names begin with that file's
 * name followed by ".partial".
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include <gtest/gtest.h>

namespace quarn::test
{
    // A folder of its own for each test, removed afterwards.
    class ScratchDirectory
    {
    public:
        ScratchDirectory()
        {
            std::string name
                = testing::UnitTest::GetInstance()->current_test_info()->name();
            // Parameterized test names contain '/', which would otherwise create nested folders.
            std::replace( name.begin(), name.end(), '/', '_' );
            path_ = std::filesystem::temp_directory_path()
                / ( "quarn_test_" + std::to_string( ::getpid() ) + "_" + name );
            // Clears anything left by an earlier test run with the same process id and name.
            std::filesystem::remove_all( path_ );
            std::filesystem::create_directories( path_ );
        }
        ~ScratchDirectory()
        {
            std::filesystem::remove_all( path_ );
        }
        // Copying is disabled so that only one destructor removes the folder.
        ScratchDirectory( const ScratchDirectory& ) = delete;
        ScratchDirectory& operator=( const ScratchDirectory& ) = delete;

        [[nodiscard]] std::string file( std::string_view name ) const
        {
            return ( path_ / name ).string();
        }

        std::string write(
            std::string_view name, std::string_view content ) const
        {
            const auto path = file( name );
            // Binary mode writes the bytes exactly as given, with no newline translation.
            std::ofstream out { path, std::ios::binary };
            out.write( content.data(),
                static_cast< std::streamsize >( content.size() ) );
            return path;
        }

    private:
        std::filesystem::path path_;
    };

    // Whether a partial file of an atomic write of `path` (its name, then
    // ".partial" and a suffix) was left beside it.
    inline bool has_partial_file( const std::string& path )
    {
        const std::filesystem::path file { path };
        const auto prefix = file.filename().string() + ".partial";
        const auto folder = file.parent_path();
        // Returns false for a missing folder, because directory_iterator would throw on it.
        if ( !std::filesystem::exists( folder ) )
        {
            return false;
        }
        for ( const auto& entry :
            std::filesystem::directory_iterator { folder } )
        {
            if ( entry.path().filename().string().starts_with( prefix ) )
            {
                return true;
            }
        }
        return false;
    }
} // namespace quarn::test
