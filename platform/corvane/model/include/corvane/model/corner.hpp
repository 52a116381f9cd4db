#pragma once

#include <corvane/mesh/point_set.hpp>
#include <corvane/model/component.hpp>

namespace quarn
{
    // A model corner; its mesh starts as an empty PointSet.
    template < index_t dimension >
    class Corner : public ModelComponent< PointSet< dimension > >
    {
    public:
        Corner()
            : ModelComponent< PointSet< dimension > >(
                component_type_static(), PointSet< dimension >::create() )
        {
        }

        [[nodiscard]] static ComponentType component_type_static()
        {
            return ComponentType { "Corner" };
        }
    };
    using Corner3D = Corner< 3 >;
} // namespace quarn
