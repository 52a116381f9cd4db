/*
 * Runs the hex-dominant pipeline on the test models. Each model is loaded from msh, meshed with
 * hexahedra at a constant size up to a hexahedral model, and its cavities are filled by
 * fill_hexahedral_cavities, which also fills a report. The filled model is measured with
 * measure_volume_mesh and compared with the input and the hexahedral model: volume, boundary,
 * inverted cells, hexahedron and pyramid counts, and BRep consistency. A second test saves the
 * same model from two runs and requires identical file bytes. It also checks that reloading keeps
 * the cell counts, with pyramids and tetrahedra present.
 */
#include <quarn/numerics/frame_field/internal/hex_dominant_filling.hpp>

#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/model/brep_consistency.hpp>
#include <corvane/model/io/load_brep_msh.hpp>
#include <corvane/model/io/save_brep_msh.hpp>
#include <quarn/common/metric/constant_metric.hpp>
#include <quarn/numerics/frame_field/internal/hex_meshing.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "hex_dominant_checks.hpp"
#include "scratch_directory.hpp"

namespace quarn
{
    namespace
    {
        // One parameter set. name becomes the test name, file is read under msh/hex, and size is
        // the constant metric's edge size.
        struct FillingCase
        {
            std::string name;
            std::string file;
            double size;
            // Flat hexahedron faces cut the chords of a curved surface
            // that the input's finer triangles follow.
            double volume_tolerance { 0.005 };
        };

        // Lets gtest print a parameter by its name instead of as raw bytes.
        std::ostream& operator<<( std::ostream& stream, const FillingCase& c )
        {
            return stream << c.name;
        }

        // Keeps all three models side by side so each check can compare the filled result with
        // where it came from.
        struct Filled
        {
            BRep input;
            BRep hexahedral;
            BRep filled;
            internal::HexDominantFillingReport report;
        };

        Filled fill( const FillingCase& c )
        {
            // The library is initialized before any loading or meshing.
            NumericsFrameFieldLibrary::initialize();
            Filled result { load_brep_msh( std::string { QUARN_TEST_DATA_DIR }
                                + "/msh/hex/" + c.file ),
                BRep {}, BRep {}, {} };
            auto meshed = internal::mesh_with_hexahedra( result.input,
                ConstantMetric< 3 > { c.size },
                internal::HexMeshingDepth::hexahedral_model );
            // Meshing at hexahedral_model depth is expected to produce the model, which is then
            // moved out of the meshing result.
            result.hexahedral = std::move( *meshed.hexahedral_model );
            // The report is filled through the pointer with the removed hexahedra and pyramid
            // counts checked below.
            result.filled = internal::fill_hexahedral_cavities(
                result.input, result.hexahedral, &result.report );
            return result;
        }

        class HexDominantFilling
            : public testing::TestWithParam< FillingCase >
        {
        };
    } // namespace

    // The whole volume, conformal, on the model's boundary, nothing
    // inverted, and the hexahedra kept as they were.
    TEST_P( HexDominantFilling, fills_every_block_conformally )
    {
        if ( !internal::can_fill_hexahedral_cavities() )
        {
            GTEST_SKIP() << "built without the constrained tetrahedralization";
        }
        const auto filled = fill( GetParam() );
        const auto input = test::measure_volume_mesh( filled.input );
        const auto hexahedra = test::measure_volume_mesh( filled.hexahedral );
        const auto result = test::measure_volume_mesh( filled.filled );
        const auto hexahedron = static_cast< std::size_t >(
            PolyhedronType::hexahedron );

        // Relative volume error within the case's tolerance: 0.005 by default, 0.01 for the
        // cylinder.
        EXPECT_NEAR(
            result.volume / input.volume, 1, GetParam().volume_tolerance );
        EXPECT_EQ( result.overused_faces, 0 );
        EXPECT_EQ( result.boundary_faces_off_surfaces, 0 );
        EXPECT_NEAR( result.boundary_area / input.boundary_area, 1, 0.01 );
        EXPECT_EQ( result.inverted_cells, 0 );
        // Hexahedra pass through unchanged except those the filling removed. For example, 24
        // hexahedra with 2 removed must leave 22.
        EXPECT_EQ( result.cells[hexahedron],
            hexahedra.cells[hexahedron] - filled.report.removed_hexahedra );
        // Only when nothing was removed must the hexahedra's total volume match exactly; any
        // removal lowers it.
        if ( filled.report.removed_hexahedra == 0 )
        {
            EXPECT_DOUBLE_EQ(
                result.volumes[hexahedron], hexahedra.volumes[hexahedron] );
        }
        // At most a tenth of the hexahedra may give way. Integer division means 24 hexahedra allow
        // 2, and fewer than 10 allow none.
        EXPECT_LE( filled.report.removed_hexahedra,
            hexahedra.cells[hexahedron] / 10 );
        // Every pyramid in the result must be one that the report counted.
        EXPECT_EQ( result.cells[static_cast< std::size_t >(
                       PolyhedronType::pyramid )],
            filled.report.pyramids );
        // Filling must not add or drop boundary surfaces.
        EXPECT_EQ( filled.filled.nb_surfaces(), filled.input.nb_surfaces() );
        EXPECT_THAT(
            check_brep_consistency( filled.filled ), testing::IsEmpty() );
    }

    // box_fine reuses box_well.msh at a finer size. The lambda makes each case's name the suffix
    // of its test name.
    INSTANTIATE_TEST_SUITE_P( Models, HexDominantFilling,
        testing::Values( FillingCase { "two_blocks", "two_blocks.msh", 0.3 },
            FillingCase { "box_well", "box_well.msh", 0.25 },
            FillingCase { "box_fine", "box_well.msh", 0.1262 },
            FillingCase { "box", "box.msh", 0.25 },
            // Faces the surface cannot take and pyramids that cut the
            // surface: a few hexahedra give way.
            FillingCase { "cylinder", "cylinder.msh", 0.066, 0.01 } ),
        []( const testing::TestParamInfo< FillingCase >& info )
        { return info.param.name; } );

    TEST( HexDominantFillingFiles, same_model_same_bytes_and_gmsh_types )
    {
        if ( !internal::can_fill_hexahedral_cavities() )
        {
            GTEST_SKIP() << "built without the constrained tetrahedralization";
        }
        // A scratch directory is used for the written file.
        const test::ScratchDirectory directory;
        std::array< std::string, 2 > texts;
        // Two independent runs from loading onwards, so any nondeterminism in meshing or filling
        // changes the bytes.
        for ( index_t run = 0; run < 2; ++run )
        {
            const auto filled
                = fill( FillingCase { "box_well", "box_well.msh", 0.25 } );
            // Both runs write the same path. The second overwrites the first after its text is
            // already read into texts.
            const auto path = directory.file( "filled.msh" );
            save_brep_msh( filled.filled, path );
            std::ifstream stream { path };
            std::stringstream buffer;
            buffer << stream.rdbuf();
            texts[run] = buffer.str();
            // The reload round trip is checked on the first run only, since both runs should be
            // identical.
            if ( run == 0 )
            {
                const auto loaded = load_brep_msh( path );
                const auto figures = test::measure_volume_mesh( loaded );
                const auto before = test::measure_volume_mesh( filled.filled );
                // Per-type cell counts must survive saving and loading.
                EXPECT_EQ( figures.cells, before.cells );
                EXPECT_GT( figures.cells[static_cast< std::size_t >(
                               PolyhedronType::pyramid )],
                    0 );
                EXPECT_GT( figures.cells[static_cast< std::size_t >(
                               PolyhedronType::tetrahedron )],
                    0 );
            }
        }
        // EXPECT_TRUE reports a mismatch without printing both file texts.
        EXPECT_TRUE( texts[0] == texts[1] );
    }
} // namespace quarn
