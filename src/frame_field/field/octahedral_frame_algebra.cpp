/*
 * Builds, once per process, the fixed matrices and vectors of the band-4 harmonic representation
 * of octahedral frames. It uses them to turn rotation angles into harmonic rotations, directions
 * into angles, and 9-vectors back into frames. The projection starts from the closest of the five
 * precomputed candidates to the normalised input. It then climbs by small rotations along the
 * gradient given by the Lx, Ly and Lz generators. Each step turns the candidate's harmonic vector
 * and its three axes by the same rotation. Private helpers apply the public 9x9 products directly
 * to vectors to keep each step cheap.
 */
#include "octahedral_frame_algebra.hpp"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include <corvane/basic/logger.hpp>

namespace
{
    using quarn::index_t;
    using quarn::local_index_t;
    using quarn::Point;
    using quarn::SquareMatrix;
    using quarn::Vector;
    using quarn::internal::OctahedralFrameConstants;

    constexpr double HALF_PI = std::numbers::pi / 2;
    // The ascent gives up after this many steps and falls back to the default frame.
    constexpr index_t MAX_ASCENT_ITERATIONS = 10000;
    // The ascent stops once the norm of the gradient (gx, gy, gz) falls below this value.
    constexpr double ASCENT_TOLERANCE = 0.001;
    // Each step turns by this multiple of the gradient: a gradient of (0.02, 0, 0) turns by 0.002
    // radians about x.
    constexpr double ASCENT_STEP = 0.1;

    struct MatrixEntry
    {
        local_index_t row;
        local_index_t column;
        double value;
    };

    // Starts from a default SquareMatrix and sets only the listed entries, so every other entry
    // keeps the default value; a repeated position keeps the last value given.
    SquareMatrix< 9 > sparse_matrix(
        std::initializer_list< MatrixEntry > entries )
    {
        SquareMatrix< 9 > result;
        for ( const auto& entry : entries )
        {
            result.set_value( entry.row, entry.column, entry.value );
        }
        return result;
    }

    Point< 9 > unit_point( local_index_t index )
    {
        Point< 9 > result;
        result.set_value( index, 1 );
        return result;
    }

    double dot( const Point< 9 >& lhs, const Point< 9 >& rhs )
    {
        double result { 0 };
        for ( local_index_t i = 0; i < 9; i++ )
        {
            result += lhs.value( i ) * rhs.value( i );
        }
        return result;
    }

    // The platform's matrix-vector product, in the same order of operations,
    // visible to the compiler so that the ascent's products are inlined.
    Point< 9 > multiply( const SquareMatrix< 9 >& matrix, const Point< 9 >& h )
    {
        // Zero-initialised accumulators, so each row's sum starts from 0.
        std::array< double, 9 > result {};
        for ( local_index_t row = 0; row < 9; row++ )
        {
            for ( local_index_t column = 0; column < 9; column++ )
            {
                result[row] += matrix.value( row, column ) * h.value( column );
            }
        }
        return Point< 9 > { result };
    }

    // Takes the constants as an argument so that it can serve while they are
    // being built.
    SquareMatrix< 9 > compose_harmonic_rotation(
        const OctahedralFrameConstants& constants, const Point< 3 >& angles )
    {
        // B Rz(a0) B^T is the rotation by a0 about x, since +90 degrees about y carries z onto x.
        const auto fx = constants.B
            * quarn::internal::harmonic_rotation_z( angles.value( 0 ) )
            * constants.B_transpose;
        // A^T Rz(a1) A is the rotation by a1 about y, since -90 degrees about x carries z onto y.
        const auto fy = constants.A_transpose
            * quarn::internal::harmonic_rotation_z( angles.value( 1 ) )
            * constants.A;
        // The product is D(Rx(a0)) D(Ry(a1)) D(Rz(a2)), the same order that xyz_rotation_from uses
        // for the axes.
        return ( fx * fy )
            * quarn::internal::harmonic_rotation_z( angles.value( 2 ) );
    }

    struct SineCosine
    {
        double sine;
        double cosine;
    };

    SineCosine sine_cosine( double angle )
    {
        return { std::sin( angle ), std::cos( angle ) };
    }

    // Takes precomputed sine-cosine pairs, so the sine and cosine of each angle are evaluated
    // once.
    SquareMatrix< 3 > frame_rotation_from(
        const std::array< SineCosine, 3 >& angles )
    {
        const auto [s0, c0] = angles[0];
        const auto [s1, c1] = angles[1];
        const auto [s2, c2] = angles[2];
        SquareMatrix< 3 > result;
        result.set_value( 0, 0, c1 * c2 );
        result.set_value( 0, 1, s1 * s0 - c0 * ( c1 * s2 ) );
        result.set_value( 0, 2, s1 * c0 + ( c1 * s2 ) * s0 );
        result.set_value( 1, 0, s2 );
        result.set_value( 1, 1, c2 * c0 );
        result.set_value( 1, 2, -s0 * c2 );
        result.set_value( 2, 0, -c2 * s1 );
        result.set_value( 2, 1, c0 * ( s1 * s2 ) + c1 * s0 );
        result.set_value( 2, 2, c1 * c0 - ( s1 * s2 ) * s0 );
        return result;
    }

    // Rx(a0) Ry(a1) Rz(a2): the rotation whose D is harmonic_rotation of
    // the same angles. The projection turns its axes with it, so that they
    // stay the frame of the harmonic vector it turns alongside; with
    // frame_rotation (another order) they drift away from it, by about 30
    // degrees from the last candidate.
    SquareMatrix< 3 > xyz_rotation_from(
        const std::array< SineCosine, 3 >& angles )
    {
        const auto [s0, c0] = angles[0];
        const auto [s1, c1] = angles[1];
        const auto [s2, c2] = angles[2];
        SquareMatrix< 3 > result;
        result.set_value( 0, 0, c1 * c2 );
        result.set_value( 0, 1, -c1 * s2 );
        result.set_value( 0, 2, s1 );
        result.set_value( 1, 0, c0 * s2 + s0 * s1 * c2 );
        result.set_value( 1, 1, c0 * c2 - s0 * s1 * s2 );
        result.set_value( 1, 2, -s0 * c1 );
        result.set_value( 2, 0, s0 * s2 - c0 * s1 * c2 );
        result.set_value( 2, 1, s0 * c2 + c0 * s1 * s2 );
        result.set_value( 2, 2, c0 * c1 );
        return result;
    }

    OctahedralFrameConstants build_constants()
    {
        OctahedralFrameConstants constants;
        constants.e0 = unit_point( 0 );
        constants.e4 = unit_point( 4 );
        constants.e8 = unit_point( 8 );
        // Unit length by construction, since 7/12 + 5/12 = 1; every candidate keeps that length
        // when turned by an orthogonal D.
        constants.q_ref = std::sqrt( 7. / 12. ) * constants.e4
            + std::sqrt( 5. / 12. ) * constants.e8;

        // Filled before B and the candidates, which both read it.
        constants.A = sparse_matrix( {
            { 0, 5, std::sqrt( 7. / 8. ) },
            { 0, 7, -std::sqrt( 1. / 8. ) },
            { 1, 1, -3. / 4. },
            { 1, 3, std::sqrt( 7. / 16. ) },
            { 2, 5, std::sqrt( 1. / 8. ) },
            { 2, 7, std::sqrt( 7. / 8. ) },
            { 3, 1, std::sqrt( 7. / 16. ) },
            { 3, 3, 3. / 4. },
            { 4, 4, 3. / 8. },
            { 4, 6, std::sqrt( 5. / 16. ) },
            { 4, 8, std::sqrt( 35. / 64. ) },
            { 5, 0, -std::sqrt( 7. / 8. ) },
            { 5, 2, -std::sqrt( 1. / 8. ) },
            { 6, 4, std::sqrt( 5. / 16. ) },
            { 6, 6, 1. / 2. },
            { 6, 8, -std::sqrt( 7. / 16. ) },
            { 7, 0, std::sqrt( 1. / 8. ) },
            { 7, 2, -std::sqrt( 7. / 8. ) },
            { 8, 4, std::sqrt( 35. / 64. ) },
            { 8, 6, -std::sqrt( 7. / 16. ) },
            { 8, 8, 1. / 8. },
        } );
        constants.A_transpose = constants.A.transpose();

        // As in Ly and Lz, each entry at (i, j) has its negative at (j, i), so the generator is
        // antisymmetric.
        constants.Lx = sparse_matrix( {
            { 0, 7, -std::sqrt( 2. ) },
            { 1, 6, -std::sqrt( 7. / 2. ) },
            { 1, 8, -std::sqrt( 2. ) },
            { 2, 5, -std::sqrt( 9. / 2. ) },
            { 2, 7, -std::sqrt( 7. / 2. ) },
            { 3, 4, -std::sqrt( 10. ) },
            { 3, 6, -std::sqrt( 9. / 2. ) },
            { 4, 3, std::sqrt( 10. ) },
            { 5, 2, std::sqrt( 9. / 2. ) },
            { 6, 1, std::sqrt( 7. / 2. ) },
            { 6, 3, std::sqrt( 9. / 2. ) },
            { 7, 0, std::sqrt( 2. ) },
            { 7, 2, std::sqrt( 7. / 2. ) },
            { 8, 1, std::sqrt( 2. ) },
        } );
        constants.Ly = sparse_matrix( {
            { 0, 1, std::sqrt( 2. ) },
            { 1, 0, -std::sqrt( 2. ) },
            { 1, 2, std::sqrt( 7. / 2. ) },
            { 2, 1, -std::sqrt( 7. / 2. ) },
            { 2, 3, std::sqrt( 9. / 2. ) },
            { 3, 2, -std::sqrt( 9. / 2. ) },
            { 4, 5, -std::sqrt( 10. ) },
            { 5, 4, std::sqrt( 10. ) },
            { 5, 6, -std::sqrt( 9. / 2. ) },
            { 6, 5, std::sqrt( 9. / 2. ) },
            { 6, 7, -std::sqrt( 7. / 2. ) },
            { 7, 6, std::sqrt( 7. / 2. ) },
            { 7, 8, -std::sqrt( 2. ) },
            { 8, 7, std::sqrt( 2. ) },
        } );
        // Lz is the derivative of harmonic_rotation_z at angle zero: the pair (4 - k, 4 + k) holds
        // k and -k, so row 0, column 8 holds 4.
        constants.Lz = sparse_matrix( {
            { 0, 8, 4. },
            { 1, 7, 3. },
            { 2, 6, 2. },
            { 3, 5, 1. },
            { 5, 3, -1. },
            { 6, 2, -2. },
            { 7, 1, -3. },
            { 8, 0, -4. },
        } );

        // B is formed by conjugating a 90 degree z rotation with A, the same construction
        // compose_harmonic_rotation uses for y. It must come before the candidate loop, which
        // reads B.
        constants.B = constants.A_transpose
            * quarn::internal::harmonic_rotation_z( HALF_PI ) * constants.A;
        constants.B_transpose = constants.B.transpose();

        constexpr double QUARTER_PI = std::numbers::pi / 4;
        // The identity, 45 degree turns about x, y and z, and a 45 degree turn about both x and z
        // serve as the ascent's starting points.
        constants.candidate_angles
            = { Point< 3 > { { 0, 0, 0 } }, Point< 3 > { { QUARTER_PI, 0, 0 } },
                  Point< 3 > { { 0, QUARTER_PI, 0 } },
                  Point< 3 > { { 0, 0, QUARTER_PI } },
                  Point< 3 > { { QUARTER_PI, 0, QUARTER_PI } } };

        constants.X = Vector< 3 > { { 1, 0, 0 } };
        constants.Y = Vector< 3 > { { 0, 1, 0 } };
        constants.Z = Vector< 3 > { { 0, 0, 1 } };

        for ( local_index_t k = 0; k < quarn::internal::NB_HARMONIC_CANDIDATES;
              k++ )
        {
            const auto& angles = constants.candidate_angles[k];
            // Calls compose_harmonic_rotation with the partly filled constants; going through
            // harmonic_rotation would re-enter the initialisation of the static in
            // octahedral_frame_constants.
            constants.candidates[k]
                = compose_harmonic_rotation( constants, angles )
                * constants.q_ref;
            const auto rotation
                = xyz_rotation_from( { sine_cosine( angles.value( 0 ) ),
                    sine_cosine( angles.value( 1 ) ),
                    sine_cosine( angles.value( 2 ) ) } );
            // The axes are the images of X, Y and Z under the same Rx Ry Rz rotation whose D
            // produced the candidate, so candidate_axes[k] is the frame of candidates[k].
            constants.candidate_axes[k] = { rotation * constants.X,
                rotation * constants.Y, rotation * constants.Z };
        }
        return constants;
    }

    // harmonic_rotation_z( angle ) * h without forming the matrix: each row
    // holds at most two non-zeros. The multiples of the angle come from the
    // addition formulas, which saves three sine-cosine pairs per call and
    // differs from direct evaluation only by rounding.
    Point< 9 > rotate_harmonic_z( const SineCosine& angle, const Point< 9 >& h )
    {
        Point< 9 > result;
        result.set_value( 4, h.value( 4 ) );
        // multiple holds the sine and cosine of k times the angle; for k = 2 the addition formulas
        // give (2 s c, c^2 - s^2).
        auto multiple = angle;
        for ( local_index_t k = 1; k <= 4; k++ )
        {
            if ( k > 1 )
            {
                multiple = {
                    multiple.sine * angle.cosine + multiple.cosine * angle.sine,
                    multiple.cosine * angle.cosine - multiple.sine * angle.sine
                };
            }
            const auto [s, c] = multiple;
            const local_index_t low = 4 - k;
            const local_index_t high = 4 + k;
            // The pair update reads only h, never result, so both outputs use the unrotated
            // inputs; this matches rows low and high of harmonic_rotation_z.
            result.set_value( low, c * h.value( low ) + s * h.value( high ) );
            result.set_value( high, -s * h.value( low ) + c * h.value( high ) );
        }
        return result;
    }

    // harmonic_rotation( angles ) * h, applying the factors to the vector
    // from the right: seven matrix-vector products instead of five 9x9
    // matrix products per ascent step.
    Point< 9 > rotate_harmonic( const OctahedralFrameConstants& constants,
        const std::array< SineCosine, 3 >& angles, const Point< 9 >& h )
    {
        // Works right to left through B Rz(a0) B^T A^T Rz(a1) A Rz(a2): the innermost z rotation
        // is applied first and B last.
        auto result = rotate_harmonic_z( angles[2], h );
        result = multiply( constants.A, result );
        result = rotate_harmonic_z( angles[1], result );
        result = multiply( constants.A_transpose, result );
        result = multiply( constants.B_transpose, result );
        result = rotate_harmonic_z( angles[0], result );
        return multiply( constants.B, result );
    }
} // namespace

namespace quarn
{
    namespace internal
    {
        const OctahedralFrameConstants& octahedral_frame_constants()
        {
            // A function-local static is initialised once, thread-safely, on the first call, and
            // every caller then shares the same read-only object.
            static const OctahedralFrameConstants constants = build_constants();
            return constants;
        }

        // Each pair (4 - k, 4 + k) turns by k times the angle while index 4 stays fixed. At angle
        // pi/2 the pair (0, 8) has k = 4 and cos 2pi = 1, so it stays the identity.
        SquareMatrix< 9 > harmonic_rotation_z( double angle )
        {
            SquareMatrix< 9 > result;
            result.set_value( 4, 4, 1 );
            for ( local_index_t k = 1; k <= 4; k++ )
            {
                const auto c = std::cos( k * angle );
                const auto s = std::sin( k * angle );
                const local_index_t low = 4 - k;
                const local_index_t high = 4 + k;
                result.set_value( low, low, c );
                result.set_value( high, high, c );
                result.set_value( low, high, s );
                result.set_value( high, low, -s );
            }
            return result;
        }

        SquareMatrix< 9 > harmonic_rotation( const Point< 3 >& angles )
        {
            // Reads the shared constants, so it must not be called while they are being built.
            return compose_harmonic_rotation(
                octahedral_frame_constants(), angles );
        }

        SquareMatrix< 3 > frame_rotation( const Point< 3 >& angles )
        {
            return frame_rotation_from( { sine_cosine( angles.value( 0 ) ),
                sine_cosine( angles.value( 1 ) ),
                sine_cosine( angles.value( 2 ) ) } );
        }

        Point< 3 > direction_angles( const Vector< 3 >& direction )
        {
            const auto& constants = octahedral_frame_constants();
            // |n x X|^2 = 1 - nx^2 for a unit n: the threshold of 1 keeps X
            // only when nx is exactly zero.
            auto v = direction.cross( constants.X );
            // For (0.6, 0.8, 0), n x X has squared length 0.64, so Y is used and v = (0, 0, 0.6).
            // For (0, 0, 1), v = (0, 1, 0) and X is kept.
            if ( v.length2() < 1 )
            {
                v = direction.cross( constants.Y );
            }
            // u is a unit vector orthogonal to direction, and w = u x direction completes a
            // right-handed triple with direction as the third vector.
            const auto u = v.normalize();
            const auto w = u.cross( direction );
            const SquareMatrix< 3 > m { { w, u, direction } };

            // General case: away from m(2,0) = plus or minus 1, the three angles are read back
            // from the matrix entries with asin and atan2.
            if ( std::fabs( std::fabs( m.value( 2, 0 ) ) - 1 ) > 1e-6 )
            {
                auto a1 = std::asin( m.value( 2, 0 ) );
                // asin gives NaN for an argument outside [-1, 1], which a direction that is not
                // unit can produce; the middle angle then falls back to 0.
                if ( std::isnan( a1 ) )
                {
                    a1 = 0;
                }
                return Point< 3 > { { -std::atan2(
                                          m.value( 2, 1 ), m.value( 2, 2 ) ),
                    a1, -std::atan2( m.value( 1, 0 ), m.value( 0, 0 ) ) } };
            }
            // Near m(2,0) = -1, the last angle is set to 0 and the remaining turn goes into the
            // first angle, read from row 0, with the middle angle at -90 degrees.
            if ( std::fabs( m.value( 2, 0 ) + 1 ) < 1e-6 )
            {
                return Point< 3 > { { -std::atan2(
                                          m.value( 0, 1 ), m.value( 0, 2 ) ),
                    -HALF_PI, 0 } };
            }
            // Remaining case, m(2,0) near +1: the same treatment with the row 0 entries negated
            // and the middle angle at +90 degrees.
            return Point< 3 > { { -std::atan2(
                                      -m.value( 0, 1 ), -m.value( 0, 2 ) ),
                HALF_PI, 0 } };
        }

        Frame< 3 > project_harmonic( Point< 9 > q )
        {
            const auto& constants = octahedral_frame_constants();
            // A vanishing vector raises the Point division error, which the
            // smoother lets through.
            q = q / std::sqrt( dot( q, q ) );

            // Starts at -1, the lowest alignment of two unit vectors, so start stays 0 if no
            // candidate scores above it.
            double best { -1 };
            local_index_t start { 0 };
            for ( local_index_t k = 0; k < NB_HARMONIC_CANDIDATES; k++ )
            {
                // Strictly better only: ties keep the earlier candidate.
                const auto alignment = dot( constants.candidates[k], q );
                if ( alignment > best )
                {
                    best = alignment;
                    start = k;
                }
            }
            // Copies, so the ascent turns its own h and axes and the shared constants stay
            // untouched.
            auto h = constants.candidates[start];
            auto axes = constants.candidate_axes[start];

            for ( index_t iteration = 0; iteration < MAX_ASCENT_ITERATIONS;
                  iteration++ )
            {
                // Each g is q . L h, the rate at which the alignment q . h changes under a small
                // rotation about that axis; their norm measures how far h is from a local maximum.
                const auto gx = dot( q, multiply( constants.Lx, h ) );
                const auto gy = dot( q, multiply( constants.Ly, h ) );
                const auto gz = dot( q, multiply( constants.Lz, h ) );
                if ( std::sqrt( gx * gx + gy * gy + gz * gz )
                    < ASCENT_TOLERANCE )
                {
                    return Frame< 3 > { axes };
                }
                // The step turns by ASCENT_STEP times each rate, so for small steps the alignment
                // q . h rises. The sine-cosine pairs are computed once and reused for both h and
                // the axes.
                const auto step = std::array { sine_cosine( ASCENT_STEP * gx ),
                    sine_cosine( ASCENT_STEP * gy ),
                    sine_cosine( ASCENT_STEP * gz ) };
                // h is turned by D of the step while the axes are turned by its 3x3 rotation; both
                // compose x, then y, then z, which keeps the axes the frame of h.
                h = rotate_harmonic( constants, step, h );
                const auto rotation = xyz_rotation_from( step );
                for ( auto& axis : axes )
                {
                    axis = rotation * axis;
                }
            }
            // Reached only after MAX_ASCENT_ITERATIONS steps without the gradient norm dropping
            // below ASCENT_TOLERANCE.
            Logger::error(
                "[FrameFieldSmoother::project_harmonic] Invalid projection" );
            return Frame< 3 > {};
        }
    } // namespace internal
} // namespace quarn

namespace
{
    // Builds the constants while the library loads rather than on first use.
    [[maybe_unused]] const auto& loaded_constants
        = quarn::internal::octahedral_frame_constants();
} // namespace
