#pragma once

#include <corvane/mesh/edged_curve.hpp>
#include <corvane/model/component.hpp>

namespace quarn
{
    // A model line; its mesh starts as an empty EdgedCurve.
    template < index_t dimension >
    class Line : public ModelComponent< EdgedCurve< dimension > >
    {
    public:
        Line()
            : ModelComponent< EdgedCurve< dimension > >(
                component_type_static(), EdgedCurve< dimension >::create() )
        {
        }

        [[nodiscard]] static ComponentType component_type_static()
        {
            return ComponentType { "Line" };
        }
    };
    using Line3D = Line< 3 >;
} // namespace quarn
