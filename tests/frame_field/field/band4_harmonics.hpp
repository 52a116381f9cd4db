/*
 * Builds a reference for degree-4 spherical harmonics that is independent of the library: a
 * product quadrature on the unit sphere normalises the nine angular polynomials and projects
 * functions onto them. SphereQuadrature is a singleton built on first use, and its nodes and norms
 * stay fixed after construction. harmonics() divides by those norms, and coefficients() sums
 * function value × weight × harmonic over the nodes. band4_rotation and frame_harmonic_vector both
 * go through coefficients(), so rotation matrices and frame vectors share one normalisation.
 * rotation_about and frame_of build their 3×3 inputs, and frame axes come from matrix columns.
 */
#pragma once

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include <corvane/geometry/frame.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/square_matrix.hpp>
#include <corvane/geometry/vector.hpp>

// A reference evaluation of band-4 harmonic vectors that shares nothing with
// the library's tables: the 9 harmonics are the angular polynomials
// normalised numerically, and coefficients are integrals over the sphere by a
// quadrature exact for products of two band-4 harmonics.
namespace quarn::test
{
    using Direction = std::array< double, 3 >;

    // The angular parts of the real degree-4 harmonics of order m = k - 4.
    inline std::array< double, 9 > band4_angular( const Direction& p )
    {
        // Entries that mix degrees, such as x*y*(7z²−1), equal degree-4 harmonics only where
        // x²+y²+z²=1, so p must be a unit direction; every quadrature node is one.
        const auto x = p[0];
        const auto y = p[1];
        const auto z = p[2];
        const auto z2 = z * z;
        return { x * y * ( x * x - y * y ), ( 3 * x * x - y * y ) * y * z,
            x * y * ( 7 * z2 - 1 ), y * z * ( 7 * z2 - 3 ),
            35 * z2 * z2 - 30 * z2 + 3, x * z * ( 7 * z2 - 3 ),
            ( x * x - y * y ) * ( 7 * z2 - 1 ), ( x * x - 3 * y * y ) * x * z,
            x * x * ( x * x - 3 * y * y ) - y * y * ( 3 * x * x - y * y ) };
    }

    class SphereQuadrature
    {
    public:
        // A sample point on the unit sphere with its share of the sphere's area; the Gauss weights
        // sum to 2 and each ring spreads 2π, so the 108 weights sum to 4π.
        struct Node
        {
            Direction direction;
            double weight;
        };

        // The function-local static is built once, on the first call, so the Newton solve and the
        // norm sums run a single time per process.
        static const SphereQuadrature& instance()
        {
            static const SphereQuadrature quadrature;
            return quadrature;
        }

        [[nodiscard]] const std::vector< Node >& nodes() const
        {
            return nodes_;
        }

        // The orthonormal harmonics at a direction.
        [[nodiscard]] std::array< double, 9 > harmonics(
            const Direction& p ) const
        {
            auto values = band4_angular( p );
            for ( std::size_t k = 0; k < 9; k++ )
            {
                // Dividing by the root of each polynomial's quadrature integral of its square
                // makes Σ weight·Y_k² equal 1 for every k.
                values[k] /= norms_[k];
            }
            return values;
        }

        // Entry k is Σ over nodes of weight·function(p)·Y_k(p). The sum is an exact integral when
        // function is a polynomial of degree at most 4 on the sphere, because the product then has
        // degree ≤8 in z and trigonometric degree ≤8 in longitude, within the rule's limits.
        template < typename Function >
        [[nodiscard]] Point< 9 > coefficients( Function&& function ) const
        {
            Point< 9 > result;
            for ( const auto& node : nodes_ )
            {
                const auto value = function( node.direction ) * node.weight;
                const auto basis = harmonics( node.direction );
                for ( local_index_t k = 0; k < 9; k++ )
                {
                    result.set_value( k, result.value( k ) + value * basis[k] );
                }
            }
            return result;
        }

    private:
        // Gauss-Legendre in z (6 nodes, exact to degree 11) times 18 equal
        // steps in longitude (exact to trigonometric degree 17).
        SphereQuadrature()
        {
            // Gives 6 × 18 = 108 nodes, pushed ring by ring: all longitudes of one z before the
            // next.
            constexpr int NB_Z = 6;
            constexpr int NB_LONGITUDES = 18;
            for ( int i = 0; i < NB_Z; i++ )
            {
                // Starting guess for the i-th root of P_6; as i grows the angle grows, so the
                // roots come out in decreasing z.
                auto z = std::cos(
                    std::numbers::pi * ( i + 0.75 ) / ( NB_Z + 0.5 ) );
                double derivative { 0 };
                // Runs a fixed count of 100 Newton steps with no tolerance test.
                for ( int newton = 0; newton < 100; newton++ )
                {
                    double p0 { 1 };
                    double p1 { z };
                    // Three-term recurrence n·P_n = (2n−1)·z·P_{n−1} − (n−1)·P_{n−2}; on exit p1
                    // is P_6(z) and p0 is P_5(z).
                    for ( int n = 2; n <= NB_Z; n++ )
                    {
                        const auto p2
                            = ( ( 2 * n - 1 ) * z * p1 - ( n - 1 ) * p0 ) / n;
                        p0 = p1;
                        p1 = p2;
                    }
                    // P_6'(z) = 6(z·P_6 − P_5)/(z²−1); the roots of P_6 lie strictly inside
                    // (−1,1), so the denominator does not vanish near them.
                    derivative = NB_Z * ( z * p1 - p0 ) / ( z * z - 1 );
                    z -= p1 / derivative;
                }
                // Gauss-Legendre weight 2/((1−z²)·P_6'(z)²), using the derivative from the last
                // Newton step, which is evaluated just before that step's final update of z.
                const auto z_weight
                    = 2 / ( ( 1 - z * z ) * derivative * derivative );
                // Ring radius at height z, so every node has unit length as band4_angular
                // requires.
                const auto radius = std::sqrt( 1 - z * z );
                for ( int j = 0; j < NB_LONGITUDES; j++ )
                {
                    // Longitudes step by 2π/18 (20°) from 0, and each ring's weights sum to
                    // 2π·z_weight.
                    const auto phi = 2 * std::numbers::pi * j / NB_LONGITUDES;
                    nodes_.push_back( { { radius * std::cos( phi ),
                                            radius * std::sin( phi ), z },
                        z_weight * 2 * std::numbers::pi / NB_LONGITUDES } );
                }
            }
            // Each norm is the root of Σ weight·P_k² over the nodes, the quadrature L2 norm that
            // harmonics() divides by.
            norms_.fill( 0 );
            for ( const auto& node : nodes_ )
            {
                const auto values = band4_angular( node.direction );
                for ( std::size_t k = 0; k < 9; k++ )
                {
                    norms_[k] += node.weight * values[k] * values[k];
                }
            }
            for ( auto& norm : norms_ )
            {
                norm = std::sqrt( norm );
            }
        }

        std::vector< Node > nodes_;
        // Indexed like band4_angular's output; filled only by the constructor.
        std::array< double, 9 > norms_ {};
    };

    // Matrix–vector product matrix·p; result starts at zero so the += accumulates each row's dot
    // product.
    inline Direction apply(
        const SquareMatrix< 3 >& matrix, const Direction& p )
    {
        Direction result {};
        for ( local_index_t row = 0; row < 3; row++ )
        {
            for ( local_index_t column = 0; column < 3; column++ )
            {
                result[row] += matrix.value( row, column ) * p[column];
            }
        }
        return result;
    }

    // D(R): column j holds the coefficients of x -> Y_j(R^T x).
    inline SquareMatrix< 9 > band4_rotation( const SquareMatrix< 3 >& rotation )
    {
        const auto& quadrature = SphereQuadrature::instance();
        // The transpose is used as the inverse, so rotation must be orthogonal; for the identity,
        // D comes out as the 9×9 identity up to rounding, because the quadrature makes the
        // harmonics orthonormal.
        const auto inverse = rotation.transpose();
        SquareMatrix< 9 > result;
        for ( local_index_t column = 0; column < 9; column++ )
        {
            // Y_column∘Rᵀ is again a band-4 function, so its projection captures it completely;
            // entry row is its overlap with Y_row.
            const auto coefficients = quadrature.coefficients(
                [&]( const Direction& p ) {
                    return quadrature.harmonics( apply( inverse, p ) )[column];
                } );
            for ( local_index_t row = 0; row < 9; row++ )
            {
                result.set_value( row, column, coefficients.value( row ) );
            }
        }
        return result;
    }

    // The unit band-4 part of (a0.x)^4 + (a1.x)^4 + (a2.x)^4.
    inline Point< 9 > frame_harmonic_vector( const Frame< 3 >& frame )
    {
        // The summed fourth powers form a degree-4 polynomial, so the projection is exact and
        // keeps only its band-4 part. For the identity frame, x⁴+y⁴+z⁴ is even in each coordinate
        // and symmetric under x↔y, so only entries 4 and 8 are nonzero. For frame_of(R) the
        // function is the identity-frame one at Rᵀx, so the result equals band4_rotation(R) times
        // the identity-frame vector, since D keeps lengths.
        const auto coefficients = SphereQuadrature::instance().coefficients(
            [&]( const Direction& p )
            {
                double sum { 0 };
                for ( const auto& axis : frame.directions() )
                {
                    const auto projection = axis.value( 0 ) * p[0]
                        + axis.value( 1 ) * p[1] + axis.value( 2 ) * p[2];
                    sum += std::pow( projection, 4 );
                }
                return sum;
            } );
        const Vector< 9 > vector { coefficients };
        // Scaled to unit length, so vectors of different frames can be compared directly.
        return vector / vector.length();
    }

    // Right-handed rotations about the coordinate axes.
    inline SquareMatrix< 3 > rotation_about( local_index_t axis, double angle )
    {
        const auto c = std::cos( angle );
        const auto s = std::sin( angle );
        // Taking indices cyclically keeps each rotation right-handed: axis 2 gives (0,1), the
        // usual z rotation, and axis 1 gives i=2, j=0, putting s at (0,2) and −s at (2,0).
        const local_index_t i = ( axis + 1 ) % 3;
        const local_index_t j = ( axis + 2 ) % 3;
        auto result = SquareMatrix< 3 >::identity();
        result.set_value( i, i, c );
        result.set_value( i, j, -s );
        result.set_value( j, i, s );
        result.set_value( j, j, c );
        return result;
    }

    // The frame whose axes are the columns of the matrix.
    inline Frame< 3 > frame_of( const SquareMatrix< 3 >& rotation )
    {
        // Axis k is column k of rotation; nothing checks that the columns are orthonormal.
        Frame< 3 > frame;
        for ( local_index_t axis = 0; axis < 3; axis++ )
        {
            frame.set_direction( axis,
                Vector< 3 > { { rotation.value( 0, axis ),
                    rotation.value( 1, axis ), rotation.value( 2, axis ) } } );
        }
        return frame;
    }
} // namespace quarn::test
