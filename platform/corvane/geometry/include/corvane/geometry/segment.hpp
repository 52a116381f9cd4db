#pragma once

#include <array>

#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/geometry/vector.hpp>

namespace quarn
{
    // A straight segment between two points. It holds copies of its points,
    // so it stays valid when the mesh it was read from changes or goes away.
    template < index_t dimension >
    class Segment
    {
    public:
        Segment(
            const Point< dimension >& point0, const Point< dimension >& point1 )
            : vertices_ { point0, point1 }
        {
        }

        [[nodiscard]] const std::array< Point< dimension >, 2 >&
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

        // From vertex 0 to vertex 1.
        [[nodiscard]] Vector< dimension > direction() const
        {
            return Vector< dimension > { vertices_[0], vertices_[1] };
        }

        [[nodiscard]] double length() const
        {
            return direction().length();
        }

        [[nodiscard]] Point< dimension > barycenter() const
        {
            return ( vertices_[0] + vertices_[1] ) / 2.;
        }

        [[nodiscard]] BoundingBox< dimension > bounding_box() const;

    private:
        std::array< Point< dimension >, 2 > vertices_;
    };

    extern template class Segment< 2 >;
    extern template class Segment< 3 >;
} // namespace quarn
