#pragma once

#include <ostream>

#include <corvane/geometry/frame.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>

// Readable GoogleTest failure output for the geometry types, found by
// argument-dependent lookup.
namespace quarn
{
    template < index_t dimension >
    void PrintTo( const Point< dimension >& point, std::ostream* stream )
    {
        *stream << "(" << point.string() << ")";
    }

    // Exact-type overload: the base one loses to GoogleTest's generic
    // printer for a derived class.
    template < index_t dimension >
    void PrintTo( const Vector< dimension >& vector, std::ostream* stream )
    {
        PrintTo( static_cast< const Point< dimension >& >( vector ), stream );
    }

    template < index_t dimension >
    void PrintTo( const Frame< dimension >& frame, std::ostream* stream )
    {
        *stream << "[";
        for ( local_index_t axis = 0; axis < dimension; axis++ )
        {
            *stream << ( axis == 0 ? "(" : " (" )
                    << frame.direction( axis ).string() << ")";
        }
        *stream << "]";
    }
} // namespace quarn
