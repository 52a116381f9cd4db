#pragma once

#include <array>

#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/point.hpp>

namespace quarn
{
    // A tetrahedron given by its four corners, held by value like Segment.
    // It may be flat (zero volume) or inverted: the functions taking one
    // accept either orientation and say how they treat a flat one.
    class Tetrahedron
    {
    public:
        Tetrahedron( const Point< 3 >& point0, const Point< 3 >& point1,
            const Point< 3 >& point2, const Point< 3 >& point3 )
            : vertices_ { point0, point1, point2, point3 }
        {
        }

        explicit Tetrahedron( const std::array< Point< 3 >, 4 >& points )
            : vertices_( points )
        {
        }

        [[nodiscard]] const std::array< Point< 3 >, 4 >& vertices() const
        {
            return vertices_;
        }

        [[nodiscard]] const Point< 3 >& vertex( local_index_t vertex ) const
        {
            return vertices_[vertex];
        }

        void set_vertex( local_index_t vertex, const Point< 3 >& point )
        {
            vertices_[vertex] = point;
        }

        [[nodiscard]] Point< 3 > barycenter() const
        {
            return ( vertices_[0] + vertices_[1] + vertices_[2] + vertices_[3] )
                / 4.;
        }

        [[nodiscard]] BoundingBox< 3 > bounding_box() const;

    private:
        std::array< Point< 3 >, 4 > vertices_;
    };
} // namespace quarn
