#pragma once

#include <memory>

#include <corvane/geometry/point.hpp>
#include <corvane/mesh/point_set.hpp>
#include <corvane/mesh/vertex_set_builder.hpp>

namespace quarn
{
    template < index_t dimension >
    class PointSetBuilder : public VertexSetBuilder
    {
    public:
        explicit PointSetBuilder( PointSet< dimension >& mesh );

        [[nodiscard]] static std::unique_ptr< PointSetBuilder > create(
            PointSet< dimension >& mesh );

        // Returns the index of the new vertex (the former vertex count).
        index_t create_point( const Point< dimension >& point );
        void set_point( index_t vertex, const Point< dimension >& point );

    private:
        PointSet< dimension >& point_set_;
    };

    extern template class PointSetBuilder< 2 >;
    extern template class PointSetBuilder< 3 >;
} // namespace quarn
