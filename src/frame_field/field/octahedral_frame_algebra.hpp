#pragma once

#include <array>

#include <corvane/basic/common.hpp>
#include <corvane/geometry/frame.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/square_matrix.hpp>
#include <corvane/geometry/vector.hpp>

namespace quarn
{
    namespace internal
    {
        // A frame is smoothed through its harmonic vector: the 9 coefficients
        // of the band-4 spherical-harmonic part of (a0.x)^4 + (a1.x)^4 +
        // (a2.x)^4, the same for all 24 labellings of its axes. D(R) below is
        // the 9x9 orthogonal matrix by which a rotation R of the frame acts
        // on its harmonic vector.

        inline constexpr local_index_t NB_HARMONIC_CANDIDATES = 5;

        struct OctahedralFrameConstants
        {
            Point< 9 > e0;
            Point< 9 > e4;
            Point< 9 > e8;
            // Harmonic vector of the identity frame.
            Point< 9 > q_ref;
            // D of the rotation by +90 degrees about x.
            SquareMatrix< 9 > A;
            SquareMatrix< 9 > A_transpose;
            // Generators of D for rotations about x, y and z.
            SquareMatrix< 9 > Lx;
            SquareMatrix< 9 > Ly;
            SquareMatrix< 9 > Lz;
            // D of the rotation by +90 degrees about y.
            SquareMatrix< 9 > B;
            SquareMatrix< 9 > B_transpose;
            // Starting points of the projection: angle triples and their
            // harmonic vectors and frame axes.
            std::array< Point< 3 >, NB_HARMONIC_CANDIDATES > candidate_angles;
            std::array< Point< 9 >, NB_HARMONIC_CANDIDATES > candidates;
            std::array< std::array< Vector< 3 >, 3 >, NB_HARMONIC_CANDIDATES >
                candidate_axes;
            Vector< 3 > X;
            Vector< 3 > Y;
            Vector< 3 > Z;
        };

        // Built when the library is loaded, read-only afterwards.
        [[nodiscard]] const OctahedralFrameConstants&
        octahedral_frame_constants();

        // D(rotation by angle about z).
        [[nodiscard]] SquareMatrix< 9 > harmonic_rotation_z( double angle );

        // D(Rx(a0) Ry(a1) Rz(a2)).
        [[nodiscard]] SquareMatrix< 9 > harmonic_rotation(
            const Point< 3 >& angles );

        // Ry(a1) Rz(a2) Rx(a0): the same three rotations as
        // harmonic_rotation, composed in another order, so the two agree only
        // when at most one angle is non-zero.
        [[nodiscard]] SquareMatrix< 3 > frame_rotation(
            const Point< 3 >& angles );

        // Angles whose harmonic_rotation takes the identity frame to a frame
        // with third axis along the unit direction.
        [[nodiscard]] Point< 3 > direction_angles(
            const Vector< 3 >& direction );

        // The orthonormal frame whose harmonic vector is best aligned with
        // the 9 coefficients, by gradient ascent over rotations from the best
        // candidate. A zero vector raises the Point division error; an ascent
        // that does not converge is logged and gives the default frame.
        [[nodiscard]] Frame< 3 > project_harmonic( Point< 9 > q );
    } // namespace internal
} // namespace quarn
