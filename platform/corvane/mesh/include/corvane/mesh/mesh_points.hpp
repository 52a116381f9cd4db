#pragma once

#include <memory>

#include <corvane/basic/attribute.hpp>
#include <corvane/basic/attribute_manager.hpp>
#include <corvane/geometry/bounding_box.hpp>
#include <corvane/geometry/point.hpp>

namespace quarn
{
    template < index_t dimension >
    class MeshPointsBuilder;

    // The positions of a mesh's vertices, shared by every mesh with
    // geometry. They are the vertex attribute "points", so they follow
    // vertex creation and deletion like any other vertex attribute. A mesh
    // derives from this beside VertexSet, which owns the attribute manager.
    template < index_t dimension >
    class MeshPoints
    {
        friend class MeshPointsBuilder< dimension >;

    public:
        [[nodiscard]] const Point< dimension >& point( index_t vertex ) const
        {
            return points_->value( vertex );
        }

        // The box of all points; empty when there is none.
        [[nodiscard]] BoundingBox< dimension > bounding_box() const;

    protected:
        explicit MeshPoints( AttributeManager& vertex_attributes );
        MeshPoints( MeshPoints&& ) noexcept = default;
        MeshPoints& operator=( MeshPoints&& ) noexcept = default;
        ~MeshPoints() = default;

    private:
        void set_point( index_t vertex, const Point< dimension >& point )
        {
            points_->set_value( vertex, point );
        }

        std::shared_ptr< VariableAttribute< Point< dimension > > > points_;
    };

    extern template class MeshPoints< 2 >;
    extern template class MeshPoints< 3 >;
} // namespace quarn
