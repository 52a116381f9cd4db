/*
 * Holds D x D doubles by rows and declares construction from row vectors, the identity, element
 * access, products with matrices, points and vectors, and the transpose; the out-of-line bodies
 * are declared extern for D = 3 and D = 9.
 */
#pragma once

#include <array>

#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>

namespace quarn
{
    // Dense D x D matrix of doubles, stored by rows; zero by default.
    template < index_t dimension >
    class SquareMatrix
    {
    public:
        SquareMatrix() = default;

        // Row i of the matrix is rows[i].
        explicit SquareMatrix(
            const std::array< Vector< dimension >, dimension >& rows );

        [[nodiscard]] static SquareMatrix identity();

        [[nodiscard]] double value(
            local_index_t row, local_index_t column ) const
        {
            // Row first, then column, with no bounds check.
            return values_[row][column];
        }

        void set_value( local_index_t row, local_index_t column, double value )
        {
            values_[row][column] = value;
        }

        [[nodiscard]] SquareMatrix operator*( const SquareMatrix& other ) const;

        [[nodiscard]] Point< dimension > operator*(
            const Point< dimension >& point ) const;

        [[nodiscard]] Vector< dimension > operator*(
            const Vector< dimension >& vector ) const;

        [[nodiscard]] SquareMatrix transpose() const;

        [[nodiscard]] bool operator==( const SquareMatrix& other ) const
        {
            // Exact element-wise equality with no tolerance, so matrices reached by different
            // arithmetic may compare unequal.
            return values_ == other.values_;
        }

    private:
        // The empty braces make a default matrix all zeros.
        std::array< std::array< double, dimension >, dimension > values_ {};
    };

    extern template class SquareMatrix< 3 >;
    extern template class SquareMatrix< 9 >;
} // namespace quarn
