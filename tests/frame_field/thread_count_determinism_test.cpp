/*
 * Checks that hex-dominant meshing writes byte-identical files whether it runs on one thread or on
 * all of them. For each model, the helper meshes to the hexahedral-model depth and, when cavity
 * filling is available, fills the cavities. It then saves the result to a temporary file, reads
 * the file back as raw bytes and deletes it. The test feeds the helper through
 * `test::on_one_thread_and_all` and compares the two strings.
 */
#include <quarn/numerics/frame_field/internal/hex_meshing.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <corvane/model/io/load_brep_msh.hpp>
#include <corvane/model/io/save_brep_msh.hpp>
#include <quarn/common/metric/constant_metric.hpp>
#include <quarn/numerics/frame_field/internal/hex_dominant_filling.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include <one_thread_and_all.hpp>

namespace quarn
{
    namespace
    {
        // The hex-dominant model as the bytes of its file: coordinates are
        // written to the last bit, so any difference in the smoothed frames,
        // the parameterization or the extraction shows.
        std::string hexahedral_model_file(
            std::string_view name, double size, std::string_view tag )
        {
            auto model = load_brep_msh( std::string { QUARN_TEST_DATA_DIR }
                + "/msh/hex/" + std::string { name } );
            const auto result = internal::mesh_with_hexahedra( model,
                ConstantMetric< 3 > { size },
                internal::HexMeshingDepth::hexahedral_model );
            if ( !result.hexahedral_model )
            {
                // An empty string marks a model that could not be meshed. The test's ASSERT_FALSE
                // turns that into a failure.
                return {};
            }
            // The tag prefix keeps the files of the two runs apart in the temporary directory.
            const auto path = std::filesystem::path { testing::TempDir() }
                / ( std::string { tag } + std::string { name } );
            // With the filling too: its rounds, pyramids and tetrahedra.
            if ( internal::can_fill_hexahedral_cavities() )
            {
                save_brep_msh( internal::fill_hexahedral_cavities(
                                   model, *result.hexahedral_model ),
                    path.string() );
            }
            else
            {
                save_brep_msh( *result.hexahedral_model, path.string() );
            }
            // The file is opened in binary mode so the bytes come back unchanged for the
            // comparison.
            std::ifstream file { path, std::ios::binary };
            std::ostringstream bytes;
            bytes << file.rdbuf();
            // The temporary file is removed only after its bytes have been read into the string.
            std::filesystem::remove( path );
            return bytes.str();
        }
    } // namespace

    TEST(
        ThreadCountDeterminism, HexahedralModelIsBitIdenticalOnOneThreadAndAll )
    {
        NumericsFrameFieldLibrary::initialize();
        const struct
        {
            std::string_view name;
            double size;
        } cases[] = { { "cylinder.msh", 0.2 }, { "box_well.msh", 0.25 } };
        for ( const auto& c : cases )
        {
            // The first call of the lambda is tagged "one_" and any later call "all_".
            int run { 0 };
            const auto [one, all] = test::on_one_thread_and_all< std::string >(
                [&]
                {
                    return hexahedral_model_file(
                        c.name, c.size, run++ == 0 ? "one_" : "all_" );
                } );
            // Comparing two empty strings would pass, so a non-empty first result is asserted
            // before the comparison.
            ASSERT_FALSE( one.empty() ) << c.name;
            EXPECT_TRUE( one == all ) << c.name;
        }
    }
} // namespace quarn
