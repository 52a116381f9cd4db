/*
 * Implements square matrices stored as rows in values_, with the identity, the matrix-matrix and
 * matrix-point products, and the transpose. Each operation fills a default-built result matrix or
 * array and returns it by value, leaving its operands unchanged. The vector product converts the
 * vector to a Point, reuses the point product and wraps the result back into a Vector, so both
 * products share one loop. Only sizes 3 and 9 are instantiated here.
 */
#include <corvane/geometry/square_matrix.hpp>

namespace quarn
{
    template < index_t dimension >
    SquareMatrix< dimension >::SquareMatrix(
        const std::array< Vector< dimension >, dimension >& rows )
    {
        for ( local_index_t row = 0; row < dimension; row++ )
        {
            values_[row] = rows[row].values();
        }
    }

    template < index_t dimension >
    SquareMatrix< dimension > SquareMatrix< dimension >::identity()
    {
        // Only the diagonal is written here, so the other entries are whatever the default-built
        // matrix holds.
        SquareMatrix result;
        for ( local_index_t i = 0; i < dimension; i++ )
        {
            result.values_[i][i] = 1;
        }
        return result;
    }

    template < index_t dimension >
    SquareMatrix< dimension > SquareMatrix< dimension >::operator*(
        const SquareMatrix& other ) const
    {
        SquareMatrix result;
        for ( local_index_t row = 0; row < dimension; row++ )
        {
            // The k loop sits between row and column so each factor values_[row][k] is read once
            // and row k of other is walked in order; entry (row, column) still sums
            // values_[row][k] * other.values_[k][column] over k.
            for ( local_index_t k = 0; k < dimension; k++ )
            {
                const auto factor = values_[row][k];
                for ( local_index_t column = 0; column < dimension; column++ )
                {
                    result.values_[row][column]
                        += factor * other.values_[k][column];
                }
            }
        }
        return result;
    }

    template < index_t dimension >
    Point< dimension > SquareMatrix< dimension >::operator*(
        const Point< dimension >& point ) const
    {
        // The braces zero the array, so each row starts from 0 before accumulating; in 3D, row 0
        // becomes m00*x + m01*y + m02*z.
        std::array< double, dimension > result {};
        for ( local_index_t row = 0; row < dimension; row++ )
        {
            for ( local_index_t column = 0; column < dimension; column++ )
            {
                result[row] += values_[row][column] * point.value( column );
            }
        }
        return Point< dimension > { result };
    }

    template < index_t dimension >
    Vector< dimension > SquareMatrix< dimension >::operator*(
        const Vector< dimension >& vector ) const
    {
        return Vector< dimension > { *this
            * static_cast< const Point< dimension >& >( vector ) };
    }

    template < index_t dimension >
    SquareMatrix< dimension > SquareMatrix< dimension >::transpose() const
    {
        SquareMatrix result;
        for ( local_index_t row = 0; row < dimension; row++ )
        {
            for ( local_index_t column = 0; column < dimension; column++ )
            {
                // Entry (row, column) moves to (column, row): in 3D the entry at row 0, column 2
                // ends up at row 2, column 0, and the diagonal stays in place.
                result.values_[column][row] = values_[row][column];
            }
        }
        return result;
    }

    template class SquareMatrix< 3 >;
    template class SquareMatrix< 9 >;
} // namespace quarn
