#pragma once

#include <memory>

#include <corvane/basic/attribute.hpp>
#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/point.hpp>
#include <corvane/mesh/vertex_set.hpp>

namespace quarn
{
    template < index_t dimension >
    class PointSetBuilder;

    // Vertices with positions and nothing else. Positions are a vertex
    // attribute, so they follow vertex deletion like any other attribute.
    template < index_t dimension >
    class PointSet : public VertexSet
    {
        friend class PointSetBuilder< dimension >;

    public:
        PointSet();
        PointSet( PointSet&& ) noexcept = default;
        PointSet& operator=( PointSet&& ) noexcept = default;
        ~PointSet() override;

        [[nodiscard]] static std::unique_ptr< PointSet > create();

        [[nodiscard]] const Point< dimension >& point( index_t vertex ) const
        {
            return points_->value( vertex );
        }

        // The box of all points; empty when there is none.
        [[nodiscard]] BoundingBox< dimension > bounding_box() const;

    private:
        std::shared_ptr< VariableAttribute< Point< dimension > > > points_;
    };

    extern template class PointSet< 2 >;
    extern template class PointSet< 3 >;
} // namespace quarn
