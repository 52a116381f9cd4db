#pragma once

#include <random>

#include <corvane/geometry/point.hpp>

// Seeded random points for the tests that compare a query against brute
// force: the same sequence on every run, so a failure can be replayed.
namespace quarn
{
    class RandomPoints
    {
    public:
        explicit RandomPoints( unsigned seed )
            : engine_( seed )
        {
        }

        template < index_t dimension >
        Point< dimension > point( double low, double high )
        {
            std::uniform_real_distribution< double > coordinate { low, high };
            Point< dimension > result;
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                result.set_value( axis, coordinate( engine_ ) );
            }
            return result;
        }

        // In the box [low, high], each coordinate between its own bounds.
        template < index_t dimension >
        Point< dimension > point(
            const Point< dimension >& low, const Point< dimension >& high )
        {
            Point< dimension > result;
            for ( local_index_t axis = 0; axis < dimension; axis++ )
            {
                result.set_value(
                    axis, value( low.value( axis ), high.value( axis ) ) );
            }
            return result;
        }

        double value( double low, double high )
        {
            return std::uniform_real_distribution< double > { low, high }(
                engine_ );
        }

        index_t index( index_t count )
        {
            return std::uniform_int_distribution< index_t > { 0, count - 1 }(
                engine_ );
        }

    private:
        std::mt19937 engine_;
    };
} // namespace quarn
