/*
 * Tests the scale correction applied during frame-field parameterization. The first test gives
 * every vertex of a box one cross, with its axes permuted and flipped, and expects every computed
 * scale to be exactly 1. The second test smooths a cylinder's field, parameterizes it without
 * correction, and then checks the range and spread of the scales. It then parameterizes again with
 * correction and compares the counts. The `parameterize` helper sorts each singular facet by
 * whether the frames still match around it, which separates real frame singularities from facets
 * where only the jumps fail to close.
 */
#include "parameterization/scale_correction.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include <corvane/geometry/frame.hpp>
#include <corvane/model/brep_primitives.hpp>
#include <corvane/model/io/load_brep_msh.hpp>
#include <quarn/common/metric/constant_metric.hpp>
#include <quarn/numerics/frame_field/frame_field.hpp>
#include <quarn/numerics/frame_field/frame_field_smoother.hpp>
#include <quarn/numerics/frame_field/numerics_frame_field_library.hpp>

#include "parameterization/frame_field_parameterization_impl.hpp"
#include "parameterization/singular_facets.hpp"

namespace quarn
{
    namespace
    {
        class ScaleCorrectionTest : public ::testing::Test
        {
        protected:
            static void SetUpTestSuite()
            {
                // The numerics library is initialized once for the suite, before any test builds a
                // FrameField.
                NumericsFrameFieldLibrary::initialize();
            }
        };

        // The axes of a frame turned by 20° about z, permuted and flipped
        // differently at each vertex: the same cross everywhere.
        Frame< 3 > permuted_cross( index_t vertex )
        {
            const auto angle = 20. * std::numbers::pi / 180.;
            const std::array< Vector< 3 >, 3 > axes {
                Vector< 3 > { { std::cos( angle ), std::sin( angle ), 0 } },
                Vector< 3 > { { -std::sin( angle ), std::cos( angle ), 0 } },
                Vector< 3 > { { 0, 0, 1 } }
            };
            // The shift rotates the axis order and odd vertices negate two axes, so every frame
            // keeps its handedness. Vertex 4 gives shift 1 and sign +1, so the axes are 1, 2, 0.
            // Vertex 3 gives shift 0 and sign -1, so the axes are -0, 1, -2.
            const auto shift = vertex % 3;
            const double sign = vertex % 2 == 0 ? 1. : -1.;
            return Frame< 3 > { { axes[shift] * sign,
                axes[( shift + 1 ) % 3], axes[( shift + 2 ) % 3] * sign } };
        }

        struct FacetCounts
        {
            // Singular facets whose frames do not match around them.
            index_t frame_singular { 0 };
            // Singular facets whose frames match around them, so the singularity comes only from
            // jumps that do not close.
            index_t closure_failures { 0 };
        };

        // Singular facets by kind after a parameterization at `size`.
        FacetCounts parameterize(
            FrameField& frame_field, double size, bool scale_correction )
        {
            // The parameterization is built against a constant metric of `size`, the same value
            // the second test passes to the inverse metric.
            const ConstantMetric< 3 > metric { size };
            detail::FrameFieldParameterizationImpl parameterization {
                frame_field, metric
            };
            parameterization.set_scale_correction( scale_correction );
            parameterization.compute_parameterization();
            FacetCounts counts;
            const auto& facets = frame_field.solid().facets();
            for ( index_t f = 0; f < facets.nb_facets(); ++f )
            {
                // Only facets that the parameterization marks as singular are counted. Every other
                // facet is skipped.
                if ( !parameterization.singularities().value( f ) )
                {
                    continue;
                }
                // Matching frames mean the field itself is regular at this facet, so the facet
                // counts as a closure failure rather than a frame singularity.
                if ( detail::frames_match_around_facet(
                         frame_field, facets.facet_vertices( f ) ) )
                {
                    ++counts.closure_failures;
                }
                else
                {
                    ++counts.frame_singular;
                }
            }
            return counts;
        }
    } // namespace

    TEST_F( ScaleCorrectionTest, IntegrableFieldIsLeftUnchanged )
    {
        auto brep = build_box_brep( 3 );
        FrameField frame_field { brep };
        frame_field.solid().enable_facets();
        for ( index_t v = 0; v < frame_field.solid().nb_vertices(); ++v )
        {
            frame_field.set_frame( v, permuted_cross( v ) );
        }
        // The scale correction is computed after the inverse metric is applied, in the same order
        // as the cylinder test.
        frame_field.apply_inverse_metric( ConstantMetric< 3 > { 0.4 } );
        const auto scales = detail::compute_scale_correction( frame_field );
        ASSERT_EQ( scales.size(), frame_field.solid().nb_vertices() );
        for ( const auto& vertex_scales : scales )
        {
            for ( const auto scale : vertex_scales )
            {
                // Exact equality is required: a field that is the same cross everywhere needs no
                // stretch at all.
                ASSERT_EQ( scale, 1. );
            }
        }
    }

    // A smoothed cylinder's field turns around the axis: at one size the
    // cells per turn cannot match from the axis to the wall, and the jumps
    // fail to close on many facets that the stretch mends.
    TEST_F( ScaleCorrectionTest, CylinderFieldClosesAroundMoreFacets )
    {
        auto brep = load_brep_msh(
            std::string { QUARN_TEST_DATA_DIR } + "/msh/hex/cylinder.msh" );
        FrameField frame_field { brep };
        {
            FrameFieldSmoother smoother { frame_field };
            smoother.add_brep_constraint( 1.0 );
            smoother.smooth_frame_field();
        }
        constexpr double size { 0.1 };
        // This is the baseline, taken before the inverse metric is applied to the field and before
        // any scale correction.
        const auto without = parameterize( frame_field, size, false );

        frame_field.apply_inverse_metric( ConstantMetric< 3 > { size } );
        const auto scales = detail::compute_scale_correction( frame_field );
        // Both bounds start at 1, so the spread check below measures the distance from 1 as well
        // as between the scales.
        double smallest { 1 };
        double largest { 1 };
        for ( const auto& vertex_scales : scales )
        {
            for ( const auto scale : vertex_scales )
            {
                smallest = std::min( smallest, scale );
                largest = std::max( largest, scale );
            }
        }
        EXPECT_GE( smallest, detail::MIN_SCALE_CORRECTION );
        EXPECT_LE( largest, detail::MAX_SCALE_CORRECTION );
        // Across the cylinder, the scales must differ by more than 0.2 between the axis and the
        // wall.
        EXPECT_GT( largest - smallest, 0.2 );

        const auto with = parameterize( frame_field, size, true );
        // The stretch leaves the frame singularities where they are.
        EXPECT_EQ( with.frame_singular, without.frame_singular );
        EXPECT_GT( without.closure_failures, 0 );
        // The correction must remove more than half of the closure failures.
        EXPECT_LT( 2 * with.closure_failures, without.closure_failures )
            << without.closure_failures << " closure failures without, "
            << with.closure_failures << " with";
    }
} // namespace quarn
