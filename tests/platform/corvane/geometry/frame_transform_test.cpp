/*
 * Tests FrameTransform, which pairs the axes of two frames by direction. For the transform built
 * from {f, g}, direction(k) is the axis of g that matches axis k of f, and orientation(m) is +1 or
 * −1 for axis m of g. apply uses this permutation and these signs to re-express components given
 * along g's axes as components along f's axes, and it can also map a whole frame. The cases cover
 * identity, permuted and flipped copies, uneven axis lengths with a small twist, exact ties, and
 * random rotations checked in both directions.
 */
#include <corvane/geometry/frame_transform.hpp>

#include "geometry_printers.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{
    using quarn::Frame;
    using quarn::FrameTransform;
    using quarn::local_index_t;
    using quarn::Point;
    using quarn::Vector;

    // An absolute tolerance, since every value compared here is of order one.
    constexpr double TOLERANCE = 1e-12;

    void expect_near( const Point< 3 >& actual, const Point< 3 >& expected )
    {
        EXPECT_THAT( actual.values(),
            ::testing::Pointwise(
                ::testing::DoubleNear( TOLERANCE ), expected.values() ) );
    }

    // Compares two frames axis by axis, tracing the axis index so a failure names it.
    void expect_near( const Frame< 3 >& actual, const Frame< 3 >& expected )
    {
        for ( local_index_t axis = 0; axis < 3; axis++ )
        {
            SCOPED_TRACE( axis );
            expect_near( actual.direction( axis ), expected.direction( axis ) );
        }
    }

    // Rotates v by angle radians about axis using Rodrigues' formula. The axis is normalized
    // first, so an axis of any nonzero length works.
    Vector< 3 > rotate(
        const Vector< 3 >& v, const Vector< 3 >& axis, double angle )
    {
        const auto unit = axis.normalize();
        return v * std::cos( angle ) + unit.cross( v ) * std::sin( angle )
            + unit * ( unit.dot( v ) * ( 1 - std::cos( angle ) ) );
    }

    // Rotating the three unit axes by the same rotation keeps them orthonormal.
    Frame< 3 > rotated_frame( const Vector< 3 >& axis, double angle )
    {
        const Frame< 3 > identity;
        return Frame< 3 > { { rotate( identity.direction( 0 ), axis, angle ),
            rotate( identity.direction( 1 ), axis, angle ),
            rotate( identity.direction( 2 ), axis, angle ) } };
    }

    // A generic orthonormal frame, so no axis is aligned with a world axis.
    Frame< 3 > tilted_frame()
    {
        return rotated_frame( Vector< 3 > { { 1., 2., 3. } }, 0.7 );
    }

    // G0 = F1, G1 = -F2, G2 = -F0.
    Frame< 3 > permuted_and_flipped( const Frame< 3 >& f )
    {
        return Frame< 3 > { { f.direction( 1 ), -f.direction( 2 ),
            -f.direction( 0 ) } };
    }

    // The sorted directions must be exactly 0, 1, 2, which means each axis of g is used once.
    // Every sign must also be ±1.
    void expect_permutation( const FrameTransform< 3 >& transform )
    {
        std::array< local_index_t, 3 > directions { transform.direction( 0 ),
            transform.direction( 1 ), transform.direction( 2 ) };
        std::sort( directions.begin(), directions.end() );
        EXPECT_THAT( directions, ::testing::ElementsAre( 0, 1, 2 ) );
        for ( local_index_t m = 0; m < 3; m++ )
        {
            EXPECT_THAT(
                transform.orientation( m ), ::testing::AnyOf( 1, -1 ) );
        }
    }

    TEST( FrameTransform, FrameWithItselfIsTheIdentity )
    {
        // Rescaling by 3 shows that a frame paired with itself gives the identity whatever its
        // axis lengths.
        const auto frame = tilted_frame().rescale( 3. );
        const FrameTransform< 3 > transform { frame, frame };
        for ( local_index_t axis = 0; axis < 3; axis++ )
        {
            EXPECT_EQ( transform.direction( axis ), axis );
            EXPECT_EQ( transform.orientation( axis ), 1 );
        }
        const Point< 3 > point { { 1., -2., 3. } };
        // Exact equality is expected here, since the identity only copies components.
        EXPECT_EQ( transform.apply( point ), point );
        expect_near( transform.apply( frame ), frame );
    }

    TEST( FrameTransform, PermutedAndFlippedFrameIsMatchedAxisByAxis )
    {
        const auto f = tilted_frame();
        const auto g = permuted_and_flipped( f );
        const FrameTransform< 3 > transform { f, g };

        // Read with the mapping above: F0 is matched by G2, F1 by G0 and F2 by G1. The signs
        // belong to G's axes: G0 keeps its sign, while G1 and G2 are flipped.
        EXPECT_EQ( transform.direction( 0 ), 2 );
        EXPECT_EQ( transform.direction( 1 ), 0 );
        EXPECT_EQ( transform.direction( 2 ), 1 );
        EXPECT_EQ( transform.orientation( 0 ), 1 );
        EXPECT_EQ( transform.orientation( 1 ), -1 );
        EXPECT_EQ( transform.orientation( 2 ), -1 );

        expect_near( transform.apply( g ), f );
    }

    TEST( FrameTransform, ApplyReexpressesComponentsFromGAxesToFAxes )
    {
        const auto f = tilted_frame();
        const auto g = permuted_and_flipped( f );
        const Vector< 3 > world { { 0.3, -1.7, 2.2 } };
        // Components of the same world vector along the axes of each frame.
        const auto in_f = f * world;
        const auto in_g = g * world;

        const FrameTransform< 3 > g_to_f { f, g };
        const FrameTransform< 3 > f_to_g { g, f };
        expect_near( g_to_f.apply( in_g ), in_f );
        expect_near( f_to_g.apply( in_f ), in_g );
        expect_near( f_to_g.apply( g_to_f.apply( in_g ) ), in_g );
        expect_near( f_to_g.apply( g_to_f.apply( g ) ), g );

        // Worked out: 4·G0 + 5·G1 + 6·G2 = 4·F1 − 5·F2 − 6·F0, so the components along F are (−6,
        // 4, −5).
        const Point< 3 > parameters { { 4., 5., 6. } };
        EXPECT_EQ(
            g_to_f.apply( parameters ), ( Point< 3 > { { -6., 4., -5. } } ) );
    }

    TEST( FrameTransform, TransformsChainThroughAnIntermediateFrame )
    {
        const auto f = tilted_frame();
        const auto g = permuted_and_flipped( f );
        const auto h = permuted_and_flipped( g ).rescale( 0.5 );
        const FrameTransform< 3 > g_to_f { f, g };
        const FrameTransform< 3 > h_to_g { g, h };
        // h is g permuted and flipped again, then halved.
        const FrameTransform< 3 > h_to_f { f, h };

        expect_near( g_to_f.apply( h_to_g.apply( h ) ), h_to_f.apply( h ) );
        // Matching ignores the halving, and apply only permutes and flips, so the lengths of 0.5
        // carry through to the result.
        expect_near( h_to_f.apply( h ), f.rescale( 0.5 ) );
    }

    TEST( FrameTransform, MatchingIgnoresAxisLengthsAndSmallRotations )
    {
        const auto f = tilted_frame();
        const auto g = permuted_and_flipped( f );
        // Anisotropic lengths, as frames carrying a metric have, and a twist.
        Frame< 3 > distorted;
        const std::array< double, 3 > lengths { 5., 0.2, 1. };
        for ( local_index_t m = 0; m < 3; m++ )
        {
            // Each axis of g is twisted by 0.3 rad and scaled by 5, 0.2 or 1. The expected
            // matching below is unchanged from the undistorted case.
            distorted.set_direction( m,
                rotate(
                    g.direction( m ), Vector< 3 > { { 1., -1., 0.5 } }, 0.3 )
                    * lengths[m] );
        }
        // Under raw dot products the long G0 would steal F0's match.
        const FrameTransform< 3 > transform { f, distorted };
        EXPECT_EQ( transform.direction( 0 ), 2 );
        EXPECT_EQ( transform.direction( 1 ), 0 );
        EXPECT_EQ( transform.direction( 2 ), 1 );
        EXPECT_EQ( transform.orientation( 0 ), 1 );
        EXPECT_EQ( transform.orientation( 1 ), -1 );
        EXPECT_EQ( transform.orientation( 2 ), -1 );

        // Under raw dot products the long axis 0 would also match axis 1.
        const Frame< 3 > skewed { { Vector< 3 > { { 10., 0., 0. } },
            Vector< 3 > { { 0.9, 0.2, 0. } },
            Vector< 3 > { { 0., 0., 1. } } } };
        // Axis 1 of skewed makes a cosine of about 0.9 / √0.85 ≈ 0.976 with axis 0. It still has
        // to be matched to itself, where the cosine is 1.
        const FrameTransform< 3 > self { skewed, skewed };
        EXPECT_EQ( self.direction( 0 ), 0 );
        EXPECT_EQ( self.direction( 1 ), 1 );
        EXPECT_EQ( self.direction( 2 ), 2 );
    }

    TEST( FrameTransform, TiesStillGiveAPermutation )
    {
        const Frame< 3 > axes;
        // Each F axis makes the same |cosine| with both G axes in the xy
        // plane, and x and y both prefer G0: the matching must not reuse it.
        const auto norm = std::sqrt( 1. + 0.81 );
        // With norm = √1.81 ≈ 1.345, x makes cosine ≈ 0.743 with both G0 and G1, and y makes
        // +0.669 with G0 and −0.669 with G1. This is why y ends up on G1 with a sign of −1.
        const Frame< 3 > g { { Vector< 3 > { { 1. / norm, 0.9 / norm, 0. } },
            Vector< 3 > { { 1. / norm, -0.9 / norm, 0. } },
            Vector< 3 > { { 0., 0., 1. } } } };
        const FrameTransform< 3 > transform { axes, g };
        expect_permutation( transform );
        EXPECT_EQ( transform.direction( 0 ), 0 );
        EXPECT_EQ( transform.direction( 1 ), 1 );
        EXPECT_EQ( transform.direction( 2 ), 2 );
        EXPECT_EQ( transform.orientation( 1 ), -1 );

        // At 45 degrees, x and y each make the same |cosine| with both rotated axes. Only a valid
        // permutation is required, with z kept on z.
        const auto diagonal = rotated_frame(
            Vector< 3 > { { 0., 0., 1. } }, std::numbers::pi / 4 );
        const FrameTransform< 3 > at_45_degrees { axes, diagonal };
        expect_permutation( at_45_degrees );
        EXPECT_EQ( at_45_degrees.direction( 2 ), 2 );

        // This frame has a null axis 0, and its axes 1 and 2 are both z. Even then the matching
        // must still return a permutation.
        Frame< 3 > degenerate;
        degenerate.set_direction( 0, Vector< 3 > {} );
        degenerate.set_direction( 1, Vector< 3 > { { 0., 0., 1. } } );
        expect_permutation( FrameTransform< 3 > { axes, degenerate } );
    }

    TEST( FrameTransform, RandomFramesAlwaysGiveConsistentPermutations )
    {
        const std::vector< std::pair< Vector< 3 >, double > > rotations {
            { Vector< 3 > { { 1., 0., 0. } }, std::numbers::pi / 4 },
            { Vector< 3 > { { 1., 1., 1. } }, 2.1 },
            { Vector< 3 > { { -0.2, 1., 0.4 } }, 0.78 },
            { Vector< 3 > { { 0., 1., 1. } }, std::numbers::pi / 2 },
            { Vector< 3 > { { 3., -1., 2. } }, 1.2 },
        };
        const auto f = tilted_frame();
        for ( const auto& [axis, angle] : rotations )
        {
            const auto g = rotated_frame( axis, angle );
            const FrameTransform< 3 > forward { f, g };
            const FrameTransform< 3 > backward { g, f };
            expect_permutation( forward );
            // backward must undo forward axis by axis. The G axis matched to F axis k must map
            // back to k, and the signs of both pairings must agree.
            for ( local_index_t k = 0; k < 3; k++ )
            {
                const auto m = forward.direction( k );
                EXPECT_EQ( backward.direction( m ), k );
                EXPECT_EQ(
                    forward.orientation( m ), backward.orientation( k ) );
            }
            const Point< 3 > point { { 1., 2., 3. } };
            // Permuting and flipping signs is exact in floating point, so the round trip is
            // compared with exact equality.
            EXPECT_EQ( backward.apply( forward.apply( point ) ), point );
        }
    }
} // namespace
