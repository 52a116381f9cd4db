/*
 * Checks the octahedral frame algebra against independent reference helpers: band4_rotation,
 * frame_harmonic_vector and a sphere quadrature. The constants come first: the reference vector,
 * the quarter turns A and B, the generators Lx, Ly and Lz, and the five candidates with their
 * angles. Then come harmonic_rotation, frame_rotation and direction_angles, and finally
 * project_harmonic. The projection is compared with dense_projection, which normalizes q, starts
 * from the best-aligned candidate and ascends along the generators until the gradient is small.
 * Random tests use fixed seeds, so every run sees the same inputs.
 */
#include "octahedral_frame_algebra.hpp"

#include "band4_harmonics.hpp"

#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <captured_log.hpp>
#include <exception_message.hpp>

#include <corvane/basic/logger.hpp>

namespace
{
    using quarn::Frame;
    using quarn::index_t;
    using quarn::local_index_t;
    using quarn::Logger;
    using quarn::Point;
    using quarn::SquareMatrix;
    using quarn::Vector;
    using quarn::internal::direction_angles;
    using quarn::internal::frame_rotation;
    using quarn::internal::harmonic_rotation;
    using quarn::internal::harmonic_rotation_z;
    using quarn::internal::octahedral_frame_constants;
    using quarn::internal::project_harmonic;
    using quarn::test::band4_rotation;
    using quarn::test::exception_message;
    using quarn::test::frame_harmonic_vector;
    using quarn::test::frame_of;
    using quarn::test::rotation_about;

    constexpr double PI = std::numbers::pi;

    // The largest absolute entrywise difference, which is 0 for equal matrices. Tests compare it
    // against a tolerance.
    template < index_t dimension >
    double max_difference( const SquareMatrix< dimension >& lhs,
        const SquareMatrix< dimension >& rhs )
    {
        double result { 0 };
        for ( local_index_t row = 0; row < dimension; row++ )
        {
            for ( local_index_t column = 0; column < dimension; column++ )
            {
                result = std::max( result,
                    std::fabs(
                        lhs.value( row, column ) - rhs.value( row, column ) ) );
            }
        }
        return result;
    }

    // Same measure for points: the largest absolute difference over the coordinates.
    template < index_t dimension >
    double max_difference(
        const Point< dimension >& lhs, const Point< dimension >& rhs )
    {
        double result { 0 };
        for ( local_index_t i = 0; i < dimension; i++ )
        {
            result = std::max(
                result, std::fabs( lhs.value( i ) - rhs.value( i ) ) );
        }
        return result;
    }

    // Compares axis by axis in order, so two relabellings of the same octahedral frame differ
    // here. octahedral_distance ignores the relabelling.
    double max_difference( const Frame< 3 >& lhs, const Frame< 3 >& rhs )
    {
        double result { 0 };
        for ( local_index_t axis = 0; axis < 3; axis++ )
        {
            result = std::max( result,
                max_difference(
                    lhs.direction( axis ), rhs.direction( axis ) ) );
        }
        return result;
    }

    // Both points are taken as vectors in 9 dimensions, so this is the plain coefficient dot
    // product.
    double dot( const Point< 9 >& lhs, const Point< 9 >& rhs )
    {
        return Vector< 9 > { lhs }.dot( Vector< 9 > { rhs } );
    }

    // Rx(a0) Ry(a1) Rz(a2), built from the coordinate rotations.
    SquareMatrix< 3 > xyz_rotation( const Point< 3 >& angles )
    {
        // Applied to a vector, the z rotation acts first and the x rotation last.
        return rotation_about( 0, angles.value( 0 ) )
            * rotation_about( 1, angles.value( 1 ) )
            * rotation_about( 2, angles.value( 2 ) );
    }

    // Largest angle, in radians, between an axis of the frame and the
    // nearest line of the other frame's axes: zero exactly when the two are
    // the same frame up to the 24 relabellings of an octahedral frame.
    double octahedral_distance( const Frame< 3 >& lhs, const Frame< 3 >& rhs )
    {
        double result { 0 };
        for ( const auto& axis : lhs.directions() )
        {
            double best_cosine { 0 };
            for ( const auto& other : rhs.directions() )
            {
                // The absolute cosine treats opposite axes as the same line. Dividing by both
                // lengths lets scaled axes compare too.
                best_cosine = std::max( best_cosine,
                    std::fabs( axis.dot( other ) )
                        / ( axis.length() * other.length() ) );
            }
            // Clamping to 1 keeps acos in its domain when rounding pushes the cosine just above 1.
            // Identical frames give a cosine of 1 and a distance of 0.
            result
                = std::max( result, std::acos( std::min( best_cosine, 1. ) ) );
        }
        return result;
    }

    // Four independent normal samples, normalized, give a unit quaternion that is uniform on the
    // sphere. The matrix below is the standard rotation of that quaternion, so the rotations are
    // uniform.
    SquareMatrix< 3 > random_rotation( std::mt19937& generator )
    {
        std::normal_distribution< double > normal;
        std::array< double, 4 > quaternion {};
        double norm { 0 };
        for ( auto& value : quaternion )
        {
            value = normal( generator );
            norm += value * value;
        }
        norm = std::sqrt( norm );
        const auto w = quaternion[0] / norm;
        const auto x = quaternion[1] / norm;
        const auto y = quaternion[2] / norm;
        const auto z = quaternion[3] / norm;
        return SquareMatrix< 3 > {
            { Vector< 3 > { { 1 - 2 * ( y * y + z * z ), 2 * ( x * y - w * z ),
                  2 * ( x * z + w * y ) } },
                Vector< 3 > { { 2 * ( x * y + w * z ),
                    1 - 2 * ( x * x + z * z ), 2 * ( y * z - w * x ) } },
                Vector< 3 > { { 2 * ( x * z - w * y ), 2 * ( y * z + w * x ),
                    1 - 2 * ( x * x + y * y ) } } }
        };
    }

    // The projection written with the dense operators, step by step, to
    // check the library's cheaper evaluation of the same ascent.
    Frame< 3 > dense_projection( Point< 9 > q )
    {
        const auto& constants = octahedral_frame_constants();
        // Normalizing makes each alignment a comparison of directions only.
        q = q / Vector< 9 > { q }.length();
        double best { -1 };
        Point< 9 > h;
        std::array< Vector< 3 >, 3 > axes;
        for ( local_index_t k = 0; k < 5; k++ )
        {
            // The candidate with the largest dot product with q becomes the start. Its angles turn
            // X, Y and Z into the starting axes, so h and axes describe the same frame.
            const auto alignment = dot( constants.candidates[k], q );
            if ( alignment > best )
            {
                best = alignment;
                h = constants.candidates[k];
                const auto rotation
                    = xyz_rotation( constants.candidate_angles[k] );
                axes = { rotation * constants.X, rotation * constants.Y,
                    rotation * constants.Z };
            }
        }
        // Each gradient component is q · (L h) for one axis. The loop stops and returns the axes
        // once the gradient is shorter than 0.001. Otherwise a step of 0.1 times the gradient
        // turns h by harmonic_rotation and each axis by xyz_rotation of the same angles, so the
        // axes keep tracking h. After 10000 steps it gives up with the default frame.
        for ( index_t iteration = 0; iteration < 10000; iteration++ )
        {
            const Point< 3 > gradient { { dot( q, constants.Lx * h ),
                dot( q, constants.Ly * h ), dot( q, constants.Lz * h ) } };
            if ( Vector< 3 > { gradient }.length() < 0.001 )
            {
                return Frame< 3 > { axes };
            }
            const auto step = gradient * 0.1;
            h = harmonic_rotation( step ) * h;
            for ( auto& axis : axes )
            {
                axis = xyz_rotation( step ) * axis;
            }
        }
        return Frame< 3 > {};
    }

    // Returns the index of the candidate best aligned with q. Ties keep the lower index, since
    // only a strictly larger dot product replaces it.
    local_index_t best_candidate( const Point< 9 >& q )
    {
        const auto& candidates = octahedral_frame_constants().candidates;
        local_index_t best { 0 };
        for ( local_index_t k = 1; k < 5; k++ )
        {
            if ( dot( candidates[k], q ) > dot( candidates[best], q ) )
            {
                best = k;
            }
        }
        return best;
    }
} // namespace

// The oracle itself: if the quadrature or the basis were off, every
// comparison below would be meaningless.
TEST( OctahedralFrameConstants, ReferenceHarmonicsAreOrthonormal )
{
    const auto& quadrature = quarn::test::SphereQuadrature::instance();
    for ( local_index_t j = 0; j < 9; j++ )
    {
        // The quadrature coefficients of the j-th harmonic must be the j-th unit vector to within
        // 1e-13, which means the basis is orthonormal under the quadrature.
        const auto coefficients = quadrature.coefficients(
            [&]( const auto& p ) { return quadrature.harmonics( p )[j]; } );
        Point< 9 > unit;
        unit.set_value( j, 1 );
        EXPECT_LT( max_difference( coefficients, unit ), 1e-13 ) << int { j };
    }
}

TEST( OctahedralFrameConstants, ReferenceVectorIsTheIdentityFrame )
{
    const auto& constants = octahedral_frame_constants();
    // Pins two coefficients of q_ref. The comparison with frame_harmonic_vector of the default
    // frame then ties q_ref to the identity frame.
    EXPECT_DOUBLE_EQ( constants.q_ref.value( 4 ), 0.7637626158259734 );
    EXPECT_DOUBLE_EQ( constants.q_ref.value( 8 ), 0.6454972243679028 );
    EXPECT_LT( max_difference(
                   constants.q_ref, frame_harmonic_vector( Frame< 3 > {} ) ),
        1e-13 );
    // The sum pins e0, e4 and e8 to entries 0, 4 and 8 together.
    EXPECT_EQ( constants.e0 + constants.e4 + constants.e8,
        ( Point< 9 > { { 1, 0, 0, 0, 1, 0, 0, 0, 1 } } ) );
    EXPECT_EQ( constants.X, ( Vector< 3 > { { 1, 0, 0 } } ) );
    EXPECT_EQ( constants.Y, ( Vector< 3 > { { 0, 1, 0 } } ) );
    EXPECT_EQ( constants.Z, ( Vector< 3 > { { 0, 0, 1 } } ) );
}

TEST( OctahedralFrameConstants, QuarterTurnsAreTheRotationsAboutXAndY )
{
    const auto& constants = octahedral_frame_constants();
    // A and B must be the band-4 rotations of quarter turns about x and y. Their stored transposes
    // must match exactly, not just within rounding.
    EXPECT_LT( max_difference(
                   constants.A, band4_rotation( rotation_about( 0, PI / 2 ) ) ),
        1e-13 );
    EXPECT_LT( max_difference(
                   constants.B, band4_rotation( rotation_about( 1, PI / 2 ) ) ),
        1e-13 );
    EXPECT_EQ( constants.A_transpose, constants.A.transpose() );
    EXPECT_EQ( constants.B_transpose, constants.B.transpose() );
}

// d/dt D(rotation by t) at 0, by central differences of the reference.
TEST( OctahedralFrameConstants, GeneratorsAreTheDerivativesOfTheRotations )
{
    const auto& constants = octahedral_frame_constants();
    // Pointers let each generator be indexed by its axis.
    const SquareMatrix< 9 >* generators[]
        = { &constants.Lx, &constants.Ly, &constants.Lz };
    // With H = 1e-4, the central-difference error is of order H², about 1e-8, well under the 1e-6
    // tolerance.
    constexpr double H = 1e-4;
    for ( local_index_t axis = 0; axis < 3; axis++ )
    {
        SCOPED_TRACE( int { axis } );
        const auto forward = band4_rotation( rotation_about( axis, H ) );
        const auto backward = band4_rotation( rotation_about( axis, -H ) );
        SquareMatrix< 9 > derivative;
        for ( local_index_t row = 0; row < 9; row++ )
        {
            for ( local_index_t column = 0; column < 9; column++ )
            {
                derivative.set_value( row, column,
                    ( forward.value( row, column )
                        - backward.value( row, column ) )
                        / ( 2 * H ) );
            }
        }
        EXPECT_LT( max_difference( *generators[axis], derivative ), 1e-6 );
        // The generator must equal minus its transpose exactly, as the derivative at 0 of a family
        // of orthogonal matrices is antisymmetric.
        SquareMatrix< 9 > negated;
        for ( local_index_t row = 0; row < 9; row++ )
        {
            for ( local_index_t column = 0; column < 9; column++ )
            {
                negated.set_value(
                    row, column, -generators[axis]->value( column, row ) );
            }
        }
        EXPECT_EQ( *generators[axis], negated );
    }
}

TEST( OctahedralFrameConstants, CandidatesToSixDecimals )
{
    const auto& constants = octahedral_frame_constants();
    const Point< 9 > expected[] = {
        constants.q_ref,
        Point< 9 > { { 0, 0, 0, 0, -0.190941, 0, -0.853913, 0, 0.484123 } },
        Point< 9 > { { 0, 0, 0, 0, -0.190941, 0, 0.853913, 0, 0.484123 } },
        Point< 9 > { { 0, 0, 0, 0, 0.763763, 0, 0, 0, -0.645497 } },
        Point< 9 > { { 0, 0.798762, 0, -0.301904, -0.429616, 0, -0.213478, 0,
            -0.201718 } },
    };
    // The angles are the identity, quarter-eighth turns of PI / 4 about x, y and z, and one turn
    // of PI / 4 about x combined with one about z.
    const Point< 3 > angles[] = { Point< 3 > { { 0, 0, 0 } },
        Point< 3 > { { PI / 4, 0, 0 } }, Point< 3 > { { 0, PI / 4, 0 } },
        Point< 3 > { { 0, 0, PI / 4 } }, Point< 3 > { { PI / 4, 0, PI / 4 } } };
    for ( local_index_t k = 0; k < 5; k++ )
    {
        SCOPED_TRACE( int { k } );
        EXPECT_EQ( constants.candidate_angles[k], angles[k] );
        // The tolerance of 5e-7 matches the six-decimal rounding of the expected values.
        EXPECT_LT(
            max_difference( constants.candidates[k], expected[k] ), 5e-7 );
        // Each is the harmonic vector of the frame rotated by x, then y, then
        // z.
        EXPECT_LT( max_difference( constants.candidates[k],
                       frame_harmonic_vector(
                           frame_of( xyz_rotation( angles[k] ) ) ) ),
            1e-12 );
    }
}

TEST( HarmonicRotation, OfZeroAnglesIsTheIdentity )
{
    // Zero angles must give the identity from all three builders. Only harmonic_rotation is given
    // rounding room.
    EXPECT_LT( max_difference( harmonic_rotation( Point< 3 > { { 0, 0, 0 } } ),
                   SquareMatrix< 9 >::identity() ),
        1e-15 );
    EXPECT_EQ( harmonic_rotation_z( 0 ), SquareMatrix< 9 >::identity() );
    EXPECT_EQ( frame_rotation( Point< 3 > { { 0, 0, 0 } } ),
        SquareMatrix< 3 >::identity() );
}

TEST( HarmonicRotation, AboutZTurnsTheReferenceByFourTimesTheAngle )
{
    const auto& constants = octahedral_frame_constants();
    for ( const double angle : { 0.3, -1.1, PI / 8, PI / 2, 2.9 } )
    {
        // At angle 0, sin is 0 and cos is 1, so the formula gives q_ref itself. At PI / 8, 4 *
        // angle is PI / 2, so the whole e8 share moves to e0.
        const auto expected = std::sqrt( 7. / 12. ) * constants.e4
            + std::sqrt( 5. / 12. )
                * ( std::sin( 4 * angle ) * constants.e0
                    + std::cos( 4 * angle ) * constants.e8 );
        EXPECT_LT(
            max_difference(
                harmonic_rotation_z( angle ) * constants.q_ref, expected ),
            1e-15 )
            << angle;
    }
}

// One angle at a time, the harmonic rotation is D of the rotation about that
// axis and the frame rotation is that rotation.
TEST( HarmonicRotation, AboutEachAxisMatchesTheReference )
{
    for ( local_index_t axis = 0; axis < 3; axis++ )
    {
        for ( const double angle : { 0.37, -1.3, PI / 4, 2.5 } )
        {
            SCOPED_TRACE( testing::Message()
                << "axis " << int { axis } << " angle " << angle );
            Point< 3 > angles;
            angles.set_value( axis, angle );
            const auto rotation = rotation_about( axis, angle );
            EXPECT_LT( max_difference( harmonic_rotation( angles ),
                           band4_rotation( rotation ) ),
                1e-13 );
            EXPECT_LT(
                max_difference( frame_rotation( angles ), rotation ), 1e-15 );
            // About z, the dedicated harmonic_rotation_z must agree with the general builder's
            // reference.
            if ( axis == 2 )
            {
                EXPECT_LT( max_difference( harmonic_rotation_z( angle ),
                               band4_rotation( rotation ) ),
                    1e-13 );
            }
        }
    }
}

// The two builders compose the same rotations in different orders: x, y, z
// for harmonic vectors and y, z, x for frames.
TEST( HarmonicRotation, ComposesInAnotherOrderThanTheFrameRotation )
{
    const Point< 3 > angles[] = { Point< 3 > { { PI / 4, 0, PI / 4 } },
        Point< 3 > { { 0.3, -0.7, 1.2 } }, Point< 3 > { { -2, 0.4, -0.9 } } };
    for ( const auto& a : angles )
    {
        SCOPED_TRACE( a.string() );
        const auto rx = rotation_about( 0, a.value( 0 ) );
        const auto ry = rotation_about( 1, a.value( 1 ) );
        const auto rz = rotation_about( 2, a.value( 2 ) );
        EXPECT_LT( max_difference(
                       harmonic_rotation( a ), band4_rotation( rx * ry * rz ) ),
            1e-13 );
        EXPECT_LT( max_difference( frame_rotation( a ), ry * rz * rx ), 1e-15 );
        // For each of these angles the two orders give matrices more than 0.1 apart, so a swapped
        // order would be caught.
        EXPECT_GT( max_difference( harmonic_rotation( a ),
                       band4_rotation( frame_rotation( a ) ) ),
            0.1 );
    }
    // With the y angle zero, ry * rz * rx reduces to Rz(PI / 4) Rx(PI / 4).
    const Point< 3 > both { { PI / 4, 0, PI / 4 } };
    EXPECT_LT( max_difference( frame_rotation( both ),
                   rotation_about( 2, PI / 4 ) * rotation_about( 0, PI / 4 ) ),
        1e-15 );
}

TEST( DirectionAngles, OfTheAxesFollowTheirBranches )
{
    // Each case gives a direction and the exact angles its branch must return.
    const struct
    {
        const char* name;
        Vector< 3 > direction;
        Point< 3 > angles;
    } cases[] = {
        { "Z", Vector< 3 > { { 0, 0, 1 } }, Point< 3 > { { 0, 0, 0 } } },
        { "-Z", Vector< 3 > { { 0, 0, -1 } }, Point< 3 > { { -PI, 0, 0 } } },
        // M(2, 0) = 1: third branch.
        { "X", Vector< 3 > { { 1, 0, 0 } },
            Point< 3 > { { PI / 2, PI / 2, 0 } } },
        // M(2, 0) = -1: second branch.
        { "-X", Vector< 3 > { { -1, 0, 0 } },
            Point< 3 > { { -PI / 2, -PI / 2, 0 } } },
        { "Y", Vector< 3 > { { 0, 1, 0 } }, Point< 3 > { { -PI / 2, 0, 0 } } },
        { "-Y", Vector< 3 > { { 0, -1, 0 } }, Point< 3 > { { PI / 2, 0, 0 } } },
    };
    for ( const auto& c : cases )
    {
        SCOPED_TRACE( c.name );
        // The angles must match each case's branch exactly, and xyz_rotation of them must take Z
        // onto the direction.
        const auto angles = direction_angles( c.direction );
        EXPECT_LT( max_difference( angles, c.angles ), 1e-15 )
            << angles.string();
        EXPECT_LT( max_difference( Point< 3 > { xyz_rotation( angles )
                                       * octahedral_frame_constants().Z },
                       c.direction ),
            1e-15 );
    }
}

// The angles take Z onto the direction. Within 1e-6 of x (|nx| - 1, so up to
// about 1.4e-3 radians away) the second and third branches round the middle
// angle to a quarter turn and drop the last one, which leaves that error.
TEST( DirectionAngles, TakeZOntoTheDirection )
{
    const auto& constants = octahedral_frame_constants();
    // Hand-picked directions near the x axes. For (1, 1.4e-3, 0), |nx| - 1 is about -0.98e-6, so
    // it falls inside the band with an error near 1.4e-3. For (-1, 0, 1.5e-3), the gap is about
    // 1.1e-6, outside the band, so it must be exact to 1e-14.
    std::vector< Vector< 3 > > directions {
        Vector< 3 > { { 0, 0.6, 0.8 } },
        Vector< 3 > { { 0.3, 0, -0.4 } }.normalize(),
        Vector< 3 > { { 1, 1e-4, -2e-4 } }.normalize(),
        Vector< 3 > { { -1, 3e-7, 0 } }.normalize(),
        Vector< 3 > { { 1, 1.4e-3, 0 } }.normalize(),
        Vector< 3 > { { -1, 0, 1.5e-3 } }.normalize(),
    };
    // The fixed seed gives 50 reproducible random unit directions, each the image of Z under a
    // random rotation.
    std::mt19937 generator { 7 };
    for ( int i = 0; i < 50; i++ )
    {
        directions.push_back(
            Vector< 3 > { random_rotation( generator ) * constants.Z } );
    }
    for ( const auto& direction : directions )
    {
        SCOPED_TRACE( direction.string() );
        const auto angles = direction_angles( direction );
        const auto rotation = xyz_rotation( angles );
        const auto near_x
            = std::fabs( std::fabs( direction.value( 0 ) ) - 1 ) <= 1e-6;
        EXPECT_LT(
            max_difference( Point< 3 > { rotation * constants.Z }, direction ),
            near_x ? 1.5e-3 : 1e-14 );
        // Even near x the harmonic side must match, because it uses the same angles as the
        // rotation it is compared with.
        const auto harmonic = harmonic_rotation( angles ) * constants.q_ref;
        EXPECT_LT( max_difference( harmonic,
                       frame_harmonic_vector( frame_of( rotation ) ) ),
            1e-12 );
    }
}

TEST( DirectionAngles, OfTheZeroVectorRaisesTheDivisionError )
{
    EXPECT_EQ( exception_message(
                   [] {
                       // A zero direction has no length to divide by, so the error comes from
                       // normalizing it.
                       [[maybe_unused]] const auto angles
                           = direction_angles( Vector< 3 > {} );
                   } ),
        "[Point::operator/] Cannot divide Point by something close to zero" );
}

TEST( ProjectHarmonic, ReferenceGivesTheIdentityFrame )
{
    const auto& constants = octahedral_frame_constants();
    // Exact equality: from q_ref itself the projection must return the default frame with no
    // rounding at all.
    EXPECT_EQ( project_harmonic( constants.q_ref ), Frame< 3 > {} );
    // The length of the coefficients does not matter.
    EXPECT_EQ( project_harmonic( constants.q_ref * 1e-20 ), Frame< 3 > {} );
}

TEST( ProjectHarmonic, QuarterTurnCandidateGivesTheFrameTurnedAboutZ )
{
    const auto& constants = octahedral_frame_constants();
    const auto half = std::sqrt( 0.5 );
    // Candidate 3 is an eighth turn about z, so X turns to (h, h, 0), Y to (-h, h, 0), and Z stays
    // fixed.
    const Frame< 3 > expected { { Vector< 3 > { { half, half, 0 } },
        Vector< 3 > { { -half, half, 0 } }, Vector< 3 > { { 0, 0, 1 } } } };
    for ( const double scale : { 1., 2.5, 1e-20 } )
    {
        EXPECT_LT(
            max_difference(
                project_harmonic( constants.candidates[3] * scale ), expected ),
            1e-15 )
            << scale;
    }
}

TEST( ProjectHarmonic, VanishingCoefficientsRaiseTheDivisionError )
{
    const auto& constants = octahedral_frame_constants();
    // A scale of 1e-20 still projects (as tested above), but 1e-31 is treated as zero and raises
    // the same error as the all-zero vector.
    for ( const auto& q : { Point< 9 > {}, constants.q_ref * 1e-31 } )
    {
        EXPECT_EQ( exception_message(
                       [&] {
                           [[maybe_unused]] const auto frame
                               = project_harmonic( q );
                       } ),
            "[Point::operator/] Cannot divide Point by something close to "
            "zero" )
            << q.string();
    }
}

// NaN coefficients never satisfy the convergence test: the ascent runs out
// of iterations, reports it once and leaves the default frame.
TEST( ProjectHarmonic, AscentThatNeverConvergesLogsAndGivesTheDefaultFrame )
{
    // Captures every message from trace level up, so the single error line must be the only output
    // of the call.
    quarn::test::CapturedLog log { Logger::Level::trace };
    auto q = octahedral_frame_constants().q_ref;
    q.set_value( 2, std::nan( "" ) );
    EXPECT_EQ( project_harmonic( q ), Frame< 3 > {} );
    ASSERT_EQ( log.lines.size(), 1 );
    EXPECT_EQ( log.lines[0].first, Logger::Level::error );
    EXPECT_EQ( log.lines[0].second,
        "[FrameFieldSmoother::project_harmonic] Invalid projection" );
}

// The axes turn with the rotation whose D turns the harmonic vector, so
// they stay the frame it describes: from the last candidate, whose angles
// the frame rotation would compose in another order, they start as
// Rx(pi/4) Rz(pi/4).
TEST( ProjectHarmonic, LastCandidateGivesTheFrameOfItsHarmonicVector )
{
    const auto& constants = octahedral_frame_constants();
    const auto frame = project_harmonic( constants.candidates[4] );
    // The expected frame is xyz_rotation of the candidate's angles (PI / 4, 0, PI / 4).
    EXPECT_LT( max_difference( frame,
                   frame_of( rotation_about( 0, PI / 4 )
                       * rotation_about( 2, PI / 4 ) ) ),
        1e-15 );
}

// Frames of random rotations come back up to octahedral symmetry from every
// starting candidate, as unit right-handed axes.
TEST( ProjectHarmonic, RecoversRandomFramesUpToOctahedralSymmetry )
{
    std::mt19937 generator { 11 };
    // Counts which candidate each input starts from, so the final check can show the last
    // candidate was used.
    std::array< int, 5 > starts {};
    for ( int i = 0; i < 300; i++ )
    {
        const auto rotation = random_rotation( generator );
        const auto q
            = band4_rotation( rotation ) * octahedral_frame_constants().q_ref;
        starts[best_candidate( q )]++;
        const auto frame = project_harmonic( q );
        // Each recovered frame must lie within 0.1 degree of the true one, up to relabelling.
        EXPECT_LT(
            octahedral_distance( frame, frame_of( rotation ) ), 0.1 * PI / 180 )
            << i;
        for ( const auto& axis : frame.directions() )
        {
            EXPECT_NEAR( axis.length(), 1, 1e-12 ) << i;
        }
        // A triple product of 1 means the axes are unit and right-handed.
        EXPECT_NEAR( frame.direction( 0 )
                         .cross( frame.direction( 1 ) )
                         .dot( frame.direction( 2 ) ),
            1, 1e-12 )
            << i;
    }
    // The last candidate, where the two orders differ most, was exercised.
    EXPECT_GT( starts[4], 10 );
}

// The library applies each ascent step to the harmonic vector factor by
// factor and builds multiple angles by the addition formulas; this must
// stay the same ascent as the dense products, up to rounding.
TEST( ProjectHarmonic, AgreesWithTheDenseAscent )
{
    const auto& constants = octahedral_frame_constants();
    std::mt19937 generator { 5 };
    std::normal_distribution< double > noise;
    std::uniform_real_distribution< double > angle { -PI, PI };
    for ( int i = 0; i < 100; i++ )
    {
        auto q = harmonic_rotation( Point< 3 > { { angle( generator ),
                     angle( generator ), angle( generator ) } } )
            * constants.q_ref;
        // Far from every frame as well as near one.
        const auto noise_level = i < 50 ? 0.05 : 1.;
        for ( local_index_t k = 0; k < 9; k++ )
        {
            q.set_value( k, q.value( k ) + noise_level * noise( generator ) );
        }
        // The library and the dense ascent must agree to within 1e-10 on every input.
        EXPECT_LT(
            max_difference( project_harmonic( q ), dense_projection( q ) ),
            1e-10 )
            << q.string();
    }
}

TEST( ProjectHarmonic, GivesTheSameFramesFromSeveralThreads )
{
    std::mt19937 generator { 9 };
    std::normal_distribution< double > normal;
    // 400 random inputs, projected first in sequence to give the expected results.
    std::vector< Point< 9 > > inputs( 400 );
    for ( auto& q : inputs )
    {
        for ( local_index_t k = 0; k < 9; k++ )
        {
            q.set_value( k, normal( generator ) );
        }
    }
    std::vector< Frame< 3 > > sequential;
    for ( const auto& q : inputs )
    {
        sequential.push_back( project_harmonic( q ) );
    }
    std::vector< Frame< 3 > > concurrent( inputs.size() );
    {
        // Thread t handles indices t, t + 4, t + 8 and so on, so each element is written by
        // exactly one thread. The jthreads join when this scope ends, before the comparison.
        std::vector< std::jthread > threads;
        for ( std::size_t t = 0; t < 4; t++ )
        {
            threads.emplace_back(
                [&, t]
                {
                    for ( auto i = t; i < inputs.size(); i += 4 )
                    {
                        concurrent[i] = project_harmonic( inputs[i] );
                    }
                } );
        }
    }
    // Exact equality means concurrent calls must not disturb one another through any shared state.
    EXPECT_EQ( concurrent, sequential );
}
