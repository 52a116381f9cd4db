#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <unistd.h>

#include <gtest/gtest.h>

namespace quarn::test
{
    // Two tetrahedra glued on the triangle (1 2 3) of a surface inside
    // their volume, named "rock". The second tetrahedron is written
    // negatively oriented, and a comment section sits between the entities
    // and the nodes.
    inline constexpr std::string_view TWO_TETRAHEDRA_MSH = R"($MeshFormat
4.1 0 8
$EndMeshFormat
$PhysicalNames
1
3 7 "rock"
$EndPhysicalNames
$Entities
0 0 1 1
1 0 0 0 1 1 0 0 0
1 0 0 -1 1 1 1 1 7 0
$EndEntities
$Comments
free text, skipped
$EndComments
$Nodes
2 5 1 5
2 1 0 3
1
2
3
0 0 0
1 0 0
0 1 0
3 1 0 2
4
5
0 0 1
0 0 -1
$EndNodes
$Elements
2 3 1 3
2 1 2 1
1 1 2 3
3 1 4 2
2 1 2 3 4
3 1 2 3 5
$EndElements
)";

    // The smallest MSH file of the format's documentation: two quadrangles
    // on one surface, no $Entities, a nodal data set after the mesh.
    inline constexpr std::string_view TWO_QUADRANGLES_MSH = R"($MeshFormat
4.1 0 8
$EndMeshFormat
$Nodes
1 6 1 6
2 1 0 6
1
2
3
4
5
6
0. 0. 0.
1. 0. 0.
1. 1. 0.
0. 1. 0.
2. 0. 0.
2. 1. 0.
$EndNodes
$Elements
1 2 1 2
2 1 3 2
1 1 2 3 4
2 2 5 6 3
$EndElements
$NodeData
1
"A scalar view"
1
0.0
3
0
1
6
1 0.0
2 0.1
3 0.2
4 0.0
5 0.2
6 0.4
$EndNodeData
)";

    // A folder of its own for each test, removed afterwards.
    class ScratchDirectory
    {
    public:
        ScratchDirectory()
        {
            std::string name
                = testing::UnitTest::GetInstance()->current_test_info()->name();
            std::replace( name.begin(), name.end(), '/', '_' );
            path_ = std::filesystem::temp_directory_path()
                / ( "brep_msh_" + std::to_string( ::getpid() ) + "_" + name );
            std::filesystem::remove_all( path_ );
            std::filesystem::create_directories( path_ );
        }
        ~ScratchDirectory()
        {
            std::filesystem::remove_all( path_ );
        }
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
            std::ofstream out { path, std::ios::binary };
            out.write( content.data(),
                static_cast< std::streamsize >( content.size() ) );
            return path;
        }

    private:
        std::filesystem::path path_;
    };

    inline std::string read_file( const std::string& path )
    {
        std::ifstream in { path, std::ios::binary };
        return { std::istreambuf_iterator< char > { in },
            std::istreambuf_iterator< char > {} };
    }
} // namespace quarn::test
