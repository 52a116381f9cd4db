/*
 * Checks the fixed-size square matrix with hand-worked 3 by 3 products, a transpose, and a 9 by 9
 * cyclic permutation. Matrices are built from row arrays or entry by entry with set_value. All
 * comparisons are exact, so every expected number is exactly representable.
 */
#include <corvane/geometry/square_matrix.hpp>

#include "geometry_printers.hpp"

#include <array>

#include <gtest/gtest.h>

namespace
{
    using quarn::local_index_t;
    using quarn::Point;
    using quarn::SquareMatrix;
    using quarn::Vector;

    // Each inner array becomes one row, so rows[1][2] ends up at value( 1, 2 ).
    SquareMatrix< 3 > matrix3(
        const std::array< std::array< double, 3 >, 3 >& rows )
    {
        return SquareMatrix< 3 > { { Vector< 3 > { rows[0] },
            Vector< 3 > { rows[1] }, Vector< 3 > { rows[2] } } };
    }

    // Row i has its 1 in column (i + 1) mod 9: it moves component i + 1 to i.
    SquareMatrix< 9 > cyclic_shift()
    {
        // A default matrix is all zeros, so only the nine ones set here are nonzero; row 8 wraps
        // to column 0.
        SquareMatrix< 9 > shift;
        for ( local_index_t i = 0; i < 9; i++ )
        {
            shift.set_value( i, ( i + 1 ) % 9, 1. );
        }
        return shift;
    }

    TEST( SquareMatrix, DefaultIsZeroAndRowsFillRows )
    {
        const SquareMatrix< 3 > zero;
        const auto m = matrix3(
            { { { 1., 2., 3. }, { 4., 5., 6. }, { 7., 8., 10. } } } );
        for ( local_index_t row = 0; row < 3; row++ )
        {
            for ( local_index_t column = 0; column < 3; column++ )
            {
                EXPECT_EQ( zero.value( row, column ), 0. );
                // Entries count 1 to 9 row by row, except the corner, which is set to 10; for
                // example row 1, column 2 gives 3 + 2 + 1 = 6.
                EXPECT_EQ( m.value( row, column ),
                    row == 2 && column == 2 ? 10. : 3. * row + column + 1. );
            }
        }
    }

    TEST( SquareMatrix, ProductsMatchHandValues )
    {
        const auto a = matrix3(
            { { { 1., 2., 3. }, { 4., 5., 6. }, { 7., 8., 10. } } } );
        const auto b
            = matrix3( { { { 0., 1., 0. }, { 2., 0., 1. }, { 1., 1., 1. } } } );
        // Entry (0, 0) of a * b is (1, 2, 3) dotted with b's first column (0, 2, 1): 0 + 4 + 3 =
        // 7. In b * a, b's row (0, 1, 0) just picks a's second row.
        EXPECT_EQ( a * b,
            matrix3( { { { 7., 4., 5. }, { 16., 10., 11. },
                { 26., 17., 18. } } } ) );
        EXPECT_EQ( b * a,
            matrix3(
                { { { 4., 5., 6. }, { 9., 12., 16. }, { 12., 15., 19. } } } ) );
        EXPECT_EQ( SquareMatrix< 3 >::identity() * a, a );
        EXPECT_EQ( a * SquareMatrix< 3 >::identity(), a );

        // Points are multiplied exactly like vectors, with no translation: (0, 1, 2) gives 2 + 6 =
        // 8 in the first row.
        EXPECT_EQ( ( a * Vector< 3 > { { 1., 0., -1. } } ),
            ( Vector< 3 > { { -2., -2., -3. } } ) );
        EXPECT_EQ( ( a * Point< 3 > { { 0., 1., 2. } } ),
            ( Point< 3 > { { 8., 17., 28. } } ) );
    }

    TEST( SquareMatrix, TransposeSwapsIndicesAndReversesProducts )
    {
        const auto a = matrix3(
            { { { 1., 2., 3. }, { 4., 5., 6. }, { 7., 8., 10. } } } );
        const auto b
            = matrix3( { { { 0., 1., 0. }, { 2., 0., 1. }, { 1., 1., 1. } } } );
        const auto t = a.transpose();
        for ( local_index_t row = 0; row < 3; row++ )
        {
            for ( local_index_t column = 0; column < 3; column++ )
            {
                EXPECT_EQ( t.value( row, column ), a.value( column, row ) );
            }
        }
        EXPECT_EQ( ( a * b ).transpose(), b.transpose() * a.transpose() );
        EXPECT_EQ( t.transpose(), a );
    }

    TEST( SquareMatrix, NineByNinePermutationActsOnHarmonicCoefficients )
    {
        Point< 9 > q;
        for ( local_index_t i = 0; i < 9; i++ )
        {
            q.set_value( i, 10. + i );
        }
        const auto shift = cyclic_shift();
        // shifted(i) is q(i + 1 mod 9), so shifted(8) is q(0) = 10.
        const auto shifted = shift * q;
        for ( local_index_t i = 0; i < 9; i++ )
        {
            EXPECT_EQ( shifted.value( i ), 10. + ( i + 1 ) % 9 );
        }
        // A permutation matrix is orthogonal, so its transpose undoes it, and its 0 and 1 entries
        // keep the exact comparison sound.
        EXPECT_EQ( shift.transpose() * shifted, q );
        EXPECT_EQ( shift * shift.transpose(), SquareMatrix< 9 >::identity() );

        auto power = SquareMatrix< 9 >::identity();
        for ( int i = 0; i < 9; i++ )
        {
            // The shift has order 9: powers 1 to 8 differ from the identity, and the ninth
            // multiplication returns to it.
            EXPECT_EQ( power == SquareMatrix< 9 >::identity(), i == 0 );
            power = power * shift;
        }
        EXPECT_EQ( power, SquareMatrix< 9 >::identity() );
    }
} // namespace
