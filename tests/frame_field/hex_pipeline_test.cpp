/*
 * Tests element extraction from a parameterized box. The fixture moves the working directory into
 * a scratch folder, so the hexes file written by extraction lands there. The nested Box builds a
 * box BRep, smooths its frame field against the BRep and computes the parameterization, in member
 * order. Each test passes the parameterization's charts to detail::extract_elements. It then
 * checks some of the report counts, the captured log lines, the written hexes file and the
 * hexahedra gathered from the returned model's blocks. The cases are a 3 x 3 x 3 box, two
 * extractions from the same charts, and a field whose facets are all marked singular.
 */
#include "hex_pipeline.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <corvane/mesh/io/hybrid_solid_file.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <quarn/common/metric/constant_metric.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/frame_field_smoother.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "captured_log.hpp"
#include "parameterization/frame_field_parameterization_impl.hpp"
#include "scratch_directory.hpp"

namespace quarn
{
    namespace
    {
        // Runs in a scratch folder, where the debug file goes.
        class ElementExtraction : public testing::Test
        {
        protected:
            // previous_ is captured before the directory changes so the destructor can go back to
            // it; directory_ is declared first and so exists before the body switches into it.
            ElementExtraction()
                : previous_ { std::filesystem::current_path() }
            {
                // Initialized before any Box is built, so the frame field and parameterization
                // types used below are available.
                NumericsFrameFieldLibrary::initialize();
                // Relative paths such as "hexes.cv_hso3d" now resolve inside the scratch folder.
                std::filesystem::current_path( directory_.file( "." ) );
            }
            ~ElementExtraction() override
            {
                // Runs before the members are destroyed, so the process leaves the scratch folder
                // before directory_ goes away, and later tests start in the original directory.
                std::filesystem::current_path( previous_ );
            }

            // A box of n unit cubes, its smoothed frame field and its
            // parameterization at unit size.
            struct Box
            {
                // The body's order matters: the smoother changes frame_field in place, and the
                // parameterization is computed from those smoothed frames.
                explicit Box( index_t n )
                    : brep { build_box_brep( n ) }
                {
                    FrameFieldSmoother smoother { frame_field };
                    smoother.add_brep_constraint( 1.0 );
                    smoother.smooth_frame_field();
                    parameterization.compute_parameterization();
                }

                // Members initialize in declaration order: brep before the frame field built on
                // it, and frame_field and metric before the parameterization that holds both.
                BRep brep;
                FrameField frame_field { brep };
                ConstantMetric< 3 > metric { 1.0 };
                detail::FrameFieldParameterizationImpl parameterization {
                    frame_field, metric
                };
            };

            // Flattens every block's polyhedra into point lists, block by block and polyhedron by
            // polyhedron, keeping each polyhedron's vertex order; comparing two results therefore
            // compares both geometry and ordering, and a model with no polyhedra gives an empty
            // vector.
            static std::vector< std::vector< Point< 3 > > > block_hexahedra(
                const BRep& brep )
            {
                std::vector< std::vector< Point< 3 > > > hexahedra;
                for ( const auto& block : brep.blocks() )
                {
                    const auto& mesh = block.mesh();
                    for ( index_t p = 0; p < mesh.nb_polyhedra(); ++p )
                    {
                        // emplace_back returns the new empty list, which is filled in place.
                        auto& points = hexahedra.emplace_back();
                        for ( const auto v : mesh.polyhedron_vertices( p ) )
                        {
                            points.push_back( mesh.point( v ) );
                        }
                    }
                }
                return hexahedra;
            }

        private:
            test::ScratchDirectory directory_;
            std::filesystem::path previous_;
        };
    } // namespace

    TEST_F( ElementExtraction, box_without_wells_logs_the_two_cleaning_passes )
    {
        Box box { 3 };
        internal::ExtractionReport report;
        // Captures at trace level so the filter's per-pass messages and the completion message are
        // recorded.
        const test::CapturedLog log { Logger::Level::trace };
        const auto hexahedral = detail::extract_elements(
            box.parameterization.charts(), &report );

        EXPECT_EQ( report.final_hexes, 27 );
        EXPECT_EQ( report.well_hexes, 0 );
        // One line per cleaning pass: without wells the priority filter
        // only merges and says nothing.
        const auto intersection_lines
            = std::count_if( log.lines.begin(), log.lines.end(),
                []( const auto& line )
                {
                    return line.second.starts_with( "[HexesFilter] Removed " )
                        && line.second.ends_with( " intersections" );
                } );
        // With 3 x 3 x 3 unit cubes and no wells, exactly two intersection lines are expected.
        EXPECT_EQ( intersection_lines, 2 );
        EXPECT_THAT( log.lines.back().second,
            testing::StartsWith(
                "[FrameFieldParameterization] Extraction completed in " ) );
        // The file written into the scratch folder holds the same 27 hexahedra as the report and
        // the returned model.
        EXPECT_EQ( load_hybrid_solid( "hexes.cv_hso3d" )->nb_polyhedra(), 27 );
        EXPECT_EQ( block_hexahedra( hexahedral ).size(), 27 );
    }

    TEST_F( ElementExtraction, two_calls_give_identical_models )
    {
        Box box { 2 };
        const auto first
            = detail::extract_elements( box.parameterization.charts() );
        const auto second
            = detail::extract_elements( box.parameterization.charts() );
        EXPECT_EQ( block_hexahedra( first ), block_hexahedra( second ) );
        EXPECT_EQ( first.nb_unique_vertices(), second.nb_unique_vertices() );
        // Guards against the two models comparing equal only because both are empty.
        EXPECT_FALSE( block_hexahedra( first ).empty() );
    }

    TEST_F( ElementExtraction, all_tetrahedra_singular_gives_empty_meshes )
    {
        Box box { 2 };
        const auto& solid = box.frame_field.solid();
        // The attribute already exists while the parameterization lives, so this finds the same
        // marks the parameterization set and overrides them after it computed.
        auto singular
            = solid.facets()
                  .facet_attribute_manager()
                  .find_or_create_attribute< VariableAttribute, bool >(
                      PARAMETERIZATION_SINGULARITIES_ATTRIBUTE, false );
        for ( index_t f = 0; f < solid.facets().nb_facets(); ++f )
        {
            singular->set_value( f, true );
        }
        const auto hexahedral
            = detail::extract_elements( box.parameterization.charts() );

        // The model's corners, lines, surfaces and blocks are still built from the BRep; only
        // their meshes come out empty.
        EXPECT_EQ( hexahedral.nb_corners(), box.brep.nb_corners() );
        EXPECT_EQ( hexahedral.nb_lines(), box.brep.nb_lines() );
        EXPECT_EQ( hexahedral.nb_surfaces(), box.brep.nb_surfaces() );
        EXPECT_EQ( hexahedral.nb_blocks(), box.brep.nb_blocks() );
        EXPECT_TRUE( block_hexahedra( hexahedral ).empty() );
        for ( const auto& surface : hexahedral.surfaces() )
        {
            EXPECT_EQ( surface.mesh().nb_polygons(), 0 );
        }
        // The hexes file is still written, with no polyhedra in it.
        EXPECT_EQ( load_hybrid_solid( "hexes.cv_hso3d" )->nb_polyhedra(), 0 );
    }
} // namespace quarn
