#include <string>

#include <gtest/gtest.h>

#include <corvane/model/brep_primitives.hpp>
#include <corvane/model/io/load_brep_msh.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/frame_field_smoother.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "frame_field_quality.hpp"

namespace quarn
{
    namespace
    {
        // The normal of a planar surface, none for a curved one.
        std::optional< Vector< 3 > > plane_normal(
            const SurfaceMesh< 3 >& mesh )
        {
            const auto normal = mesh.polygon_normal( 0 );
            for ( index_t p = 1; p < mesh.nb_polygons(); ++p )
            {
                if ( !normal
                    || mesh.polygon_normal( p )->dot( *normal ) < 1 - 1e-9 )
                {
                    return std::nullopt;
                }
            }
            return normal;
        }

        // Smooths the field under the model's lines and surfaces, checks that
        // every vertex of a flat surface has an axis within 5 degrees of its
        // normal, and returns the mean angle between neighbouring frames.
        double smooth_and_check_flat_faces( BRep& brep, index_t expected_flat )
        {
            NumericsFrameFieldLibrary::initialize();
            FrameField frame_field { brep };
            FrameFieldSmoother smoother { frame_field };
            smoother.add_brep_constraint( 1.0 );
            smoother.smooth_frame_field();
            index_t flat { 0 };
            for ( const auto& surface : brep.surfaces() )
            {
                const auto normal = plane_normal( surface.mesh() );
                if ( !normal )
                {
                    continue;
                }
                ++flat;
                for ( index_t v = 0; v < surface.mesh().nb_vertices(); ++v )
                {
                    const auto unique
                        = brep.unique_vertex( { surface.component_id(), v } );
                    EXPECT_LT( test::angle_to_nearest_axis_degrees(
                                   frame_field.frame( unique ), *normal ),
                        5. )
                        << "surface vertex " << v;
                }
            }
            EXPECT_EQ( flat, expected_flat );
            return test::mean_neighbour_angle_degrees( frame_field );
        }
    } // namespace

    TEST( FrameFieldQuality, box_frames_are_the_axes_everywhere )
    {
        auto brep = build_box_brep( 4 );
        EXPECT_LT( smooth_and_check_flat_faces( brep, 6 ), 1e-3 );
    }

    TEST(
        FrameFieldQuality, cylinder_caps_are_followed_and_the_field_is_smooth )
    {
        auto brep = load_brep_msh(
            std::string { QUARN_TEST_DATA_DIR } + "/msh/cylinder.msh" );
        const auto mean_angle = smooth_and_check_flat_faces( brep, 2 );
        RecordProperty(
            "mean_neighbour_angle_degrees", std::to_string( mean_angle ) );
        // The side turns the frames a full turn about the axis in a few
        // dozen edges; a field that ignored its constraints would not.
        EXPECT_LT( mean_angle, 15. );
        EXPECT_GT( mean_angle, 1. );
    }
} // namespace quarn
