#pragma once

#include <array>

#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/point.hpp>

namespace quarn
{
    // A triangle given by its three corners, held by value like Segment.
    // Nothing forbids a flat (zero-area) triangle; the functions taking one
    // say how they treat it.
    template < index_t dimension >
    class Triangle
    {
    public:
        Triangle( const Point< dimension >& point0,
            const Point< dimension >& point1, const Point< dimension >& point2 )
            : vertices_ { point0, point1, point2 }
        {
        }

        explicit Triangle( const std::array< Point< dimension >, 3 >& points )
            : vertices_( points )
        {
        }

        [[nodiscard]] const std::array< Point< dimension >, 3 >&
        vertices() const
        {
            return vertices_;
        }

        [[nodiscard]] const Point< dimension >& vertex(
            local_index_t vertex ) const
        {
            return vertices_[vertex];
        }

        void set_vertex( local_index_t vertex, const Point< dimension >& point )
        {
            vertices_[vertex] = point;
        }

        [[nodiscard]] Point< dimension > barycenter() const
        {
            return ( vertices_[0] + vertices_[1] + vertices_[2] ) / 3.;
        }

        [[nodiscard]] BoundingBox< dimension > bounding_box() const;

    private:
        std::array< Point< dimension >, 3 > vertices_;
    };

    extern template class Triangle< 2 >;
    extern template class Triangle< 3 >;
} // namespace quarn
